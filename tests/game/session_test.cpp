#include "game/session.h"

#include <algorithm>

#include "pages/page_test_support.h"

namespace jade {
namespace {

class SessionTest : public test::PageTest {
 protected:
  void SetUp() override {
    AddCharacter("甲乙", "C7='123456789012345678',N6=50");  // ID 1
    AddCharacter("丙丁", "C7='释放'");                       // ID 2: jailed
    AddCharacter("戊己", "C7='0123'");                       // ID 3: no valid token
  }
  SessionCheck Check(const std::string& cookies, const std::string& columns = "N6") {
    HttpRequest request;
    request.cookies = cookies;
    request.peer_address = peer_;
    return CheckSession(game_, request, columns);
  }
  int ShutOutLines() const {
    return static_cast<int>(std::count_if(screen_.lines.begin(), screen_.lines.end(), [](const std::string& l) {
      return l.find("会话校验失败过多") != std::string::npos;
    }));
  }
};

TEST_F(SessionTest, OutcomesAndTokenShape) {
  using O = SessionCheck::Outcome;
  struct Case {
    const char* cookies;
    O outcome;
  } cases[] = {
      {"", O::kNotLoggedIn},
      {" ID=abc;", O::kNotLoggedIn},
      {" ID=0; Rnd=1;", O::kNotLoggedIn},
      {" ID=1; Rnd=123456789012345678;", O::kValid},
      {" ID=1; Rnd=12345678901234567;", O::kUnknownSession},
      {" ID=1;", O::kUnknownSession},
      {" ID=9; Rnd=123456789012345678;", O::kUnknownSession},  // no such row
      {" ID=2; Rnd=释放;", O::kUnknownSession},                 // a reason text is no token
      {" ID=3; Rnd=0123;", O::kUnknownSession},                // nor one with a leading zero
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.cookies).outcome, c.outcome) << c.cookies;
  auto valid = Check(" ID=1; Rnd=123456789012345678;", "N6,C3");
  EXPECT_EQ(valid.id, 1);
  EXPECT_EQ(valid.row.Int("N6"), 50);
  EXPECT_EQ(valid.row.Text("C3"), "甲乙");
  EXPECT_EQ(SessionCheck{}.Refusal(game_.settings), kNotLoggedInScript);
  EXPECT_NE(Check(" ID=2; Rnd=1;").Refusal(game_.settings).find("你是否未登录？"), std::string::npos);
}

// A token guesser is shut out after MaxSessionFailures in a minute, even with the right
// token, for a minute; other addresses go on; one log line tells the operator.
TEST_F(SessionTest, AnAddressThatKeepsFailingIsShutOutForAMinute) {
  game_.settings.MaxSessionFailures = 20;
  const std::string good = " ID=1; Rnd=123456789012345678;";
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(Check(" ID=1; Rnd=" + std::to_string(1000 + i) + ";").Valid());
  EXPECT_TRUE(Check(good).Valid());  // twenty wrong guesses are still allowed
  EXPECT_FALSE(Check(" ID=1; Rnd=5;").Valid());
  EXPECT_FALSE(Check(good).Valid());
  EXPECT_EQ(ShutOutLines(), 1);
  peer_ = "10.9.9.9";
  EXPECT_TRUE(Check(good).Valid());
  peer_ = "10.1.2.3";
  EXPECT_TRUE(test::Says(Get("Repute.xsl", "", good), "你是否未登录？"));  // the pages fail fast too
  clock_.Advance(59);
  EXPECT_FALSE(Check(good).Valid());
  clock_.Advance(1);
  EXPECT_TRUE(Check(good).Valid());
  // Failures spread thinner than the limit a minute never shut anybody out.
  for (int minute = 0; minute < 3; ++minute) {
    for (int i = 0; i < 15; ++i) Check(" ID=1; Rnd=7;");
    clock_.Advance(61);
  }
  EXPECT_TRUE(Check(good).Valid());
  EXPECT_EQ(ShutOutLines(), 1);
}

}  // namespace
}  // namespace jade
