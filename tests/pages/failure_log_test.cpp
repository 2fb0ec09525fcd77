// A page that fails again and again for one address writes one log line a minute, with
// the count of the failures it kept to itself.
#include <algorithm>

#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

class FailureLogTest : public test::PageTest {
 protected:
  size_t Lines(const std::string& text) {
    const std::string& wanted = text;
    return static_cast<size_t>(std::count_if(screen_.lines.begin(), screen_.lines.end(), [&](const std::string& l) {
      return l.find(wanted) != std::string::npos;
    }));
  }
};

TEST_F(FailureLogTest, ARepeatedFailureIsLoggedOnceAMinuteWithItsCount) {
  std::string cookies = RegisterAndLogin("张三丰", "pw");
  size_t before = screen_.lines.size();
  for (int i = 0; i < 500; ++i) Get("Dan.xsl", "ID=x" + std::to_string(i), cookies);  // not a goods number
  EXPECT_EQ(Lines("页面 Dan.xsl 出错"), 1u);
  peer_ = "10.9.9.9";  // another address is its own line
  Get("Dan.xsl", "ID=y", cookies);
  EXPECT_EQ(Lines("页面 Dan.xsl 出错"), 2u);
  EXPECT_EQ(screen_.lines.size(), before + 2);

  clock_.Advance(30);
  game_.ReportRepeatedFailures();  // within the minute: nothing yet
  EXPECT_EQ(screen_.lines.size(), before + 2);
  clock_.Advance(30);
  game_.ReportRepeatedFailures();
  EXPECT_EQ(Lines("一分钟内同样的错误又有499次"), 1u);
  EXPECT_EQ(screen_.lines.size(), before + 3);  // the other address failed once: nothing to add
  clock_.Advance(60);
  game_.ReportRepeatedFailures();
  EXPECT_EQ(screen_.lines.size(), before + 3);
  peer_ = "10.1.2.3";
  Get("Dan.xsl", "ID=z", cookies);  // a minute later a failure is logged again at once
  EXPECT_EQ(Lines("页面 Dan.xsl 出错"), 4u);
}

}  // namespace
}  // namespace jade
