#include "game/page_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/game.h"
#include "game/page_frame.h"
#include "http/response.h"
#include "pages/page_table.h"
#include "platform/files.h"
#include "test_support.h"

namespace jade {
namespace {

PageAnswer Echo(PageCall& c) { return "echo " + c.request.path; }
PageAnswer First(PageCall&) { return "first"; }
PageAnswer Second(PageCall&) { return "second"; }
PageAnswer WithCookie(PageCall&) { return {"body", "\r\nSet-Cookie: a=1; path=/"}; }
PageReply saved_reply;
PageAnswer Deferred(PageCall& c) {
  saved_reply = c.Later();
  return "ignored";
}

const PageRow kTable[] = {
    {"Unbuilt.xsl", PreCheck::kNone, false, nullptr},
    {"Twice.xsl", PreCheck::kNone, false, First},
    {"Twice.xsl", PreCheck::kNone, false, Second},
    {"Framed.xsl", PreCheck::kNone, true, Echo},
    {"NeedsId.xsl", PreCheck::kIdCookie, true, Echo},
    {"NeedsMp.xsl", PreCheck::kMpCookie, false, Echo},
    {"Cookie.xsl", PreCheck::kNone, false, WithCookie},
    {"Later.xsl", PreCheck::kNone, true, Deferred},
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : game_(loop_, clock_, random_, screen_) {
    game_.definitions.PageHeader = "<H>";
    game_.definitions.PageFooter = "<F>";
  }
  std::optional<PageAnswer> Run(const std::string& path, const std::string& cookies = "") {
    HttpRequest r;
    r.path = path;
    r.cookies = cookies;
    std::optional<PageAnswer> answer;
    if (!RunPage(kTable, game_, r, [&](PageAnswer a) { answer = a; })) return std::nullopt;
    return answer;
  }
  EventLoop loop_;
  FixedClock clock_{test::kTestNow};
  Random random_{1};
  MemoryScreen screen_;
  Game game_;
};

TEST_F(DispatchTest, TableOrderPreChecksAndFrame) {
  EXPECT_FALSE(Run("Unbuilt.xsl").has_value());  // not built: as if absent
  EXPECT_FALSE(Run("unbuilt.xsl").has_value());
  EXPECT_EQ(Run("Twice.xsl")->body, "first");   // the first row wins
  EXPECT_EQ(Run("Framed.xsl")->body, "<H>echo Framed.xsl<F>");
  EXPECT_EQ(Run("framed.xsl"), std::nullopt);    // exact case
  EXPECT_EQ(Run("NeedsId.xsl")->body, kNotLoggedInScript);  // unframed refusal
  EXPECT_EQ(Run("NeedsId.xsl", " cID=4;")->body, kNotLoggedInScript);
  EXPECT_EQ(Run("NeedsId.xsl", " ID=4;")->body, "<H>echo NeedsId.xsl<F>");
  EXPECT_EQ(Run("NeedsMp.xsl", " ID=4;")->body, kNotLoggedInScript);
  EXPECT_EQ(Run("NeedsMp.xsl", " MP=x;")->body, "echo NeedsMp.xsl");
  EXPECT_EQ(Run("Cookie.xsl")->extra_headers, "\r\nSet-Cookie: a=1; path=/");

  std::vector<std::string> later;
  HttpRequest r;
  r.path = "Later.xsl";
  EXPECT_TRUE(RunPage(kTable, game_, r, [&](PageAnswer a) { later.push_back(a.body); }));
  EXPECT_TRUE(later.empty());  // nothing until the handler answers
  saved_reply(PageAnswer("done"));
  EXPECT_EQ(later, std::vector<std::string>{"<H>done<F>"});
}

TEST_F(DispatchTest, GamePageTablesAndExit) {
  HttpRequest r;
  r.path = "Exit.xsl";
  std::optional<PageAnswer> exit;
  RunPage(kGamePagesGet, game_, r, [&](PageAnswer a) { exit = a; });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->body, "<script>history.go(-3)</script>");
  EXPECT_EQ(exit->extra_headers,
            "\r\nSet-Cookie: ID=; path=/; SameSite=Lax\r\nSet-Cookie: PwdS=; path=/; SameSite=Lax"
            "\r\nSet-Cookie: Pwd=; path=/; SameSite=Lax\r\nSet-Cookie: Rnd=; path=/; SameSite=Lax");
  r.method = HttpMethod::kPost;
  EXPECT_FALSE(RunPage(kGamePagesPost, game_, r, [](PageAnswer) {}));  // Exit.xsl is a GET page only
  EXPECT_EQ(kGamePagesGet.size(), 41u);
  EXPECT_EQ(kGamePagesPost.size(), 32u);
  EXPECT_STREQ(kGamePagesGet.front().page, "WuPin.xsl");
  EXPECT_STREQ(kGamePagesPost.back().page, "NetBar.xsl");
}

TEST(SendPage, LengthCountsTheBodyOnly) {
  EXPECT_EQ(FramePage("abc", "\r\nSet-Cookie: x=1"),
            "HTTP/1.1 200 OK\r\nServer: JADE Server/1.2\r\nAccept-Ranges: bytes\r\nContent-Type: text/html\r\n"
            "Content-Length: 3\r\nSet-Cookie: x=1\r\n\r\nabc\r\n\r\n");
  EXPECT_EQ(FramePage("", "\r\nSet-Cookie: x=1"), std::string(kHttpHeaderPrefix) + "0\r\nSet-Cookie: x=1\r\n\r\n");
  EXPECT_EQ(FramePage("中", ""), std::string(kHttpHeaderPrefix) + "2\r\n\r\n中\r\n\r\n");
}

TEST(FormatHttpDate, FixedWidthGmt) {
  EXPECT_EQ(FormatHttpDate(test::kTestNow), "Sat, 12 Dec 2026 12:00:00 GMT");
  EXPECT_EQ(FormatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(FormatHttpDate(1775200000), "Fri, 03 Apr 2026 07:06:40 GMT");
}

}  // namespace
}  // namespace jade
