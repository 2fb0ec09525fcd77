#include "game/page_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/catalog.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "http/response.h"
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

using enum PageEffect;
const PageRow kTable[] = {
    {"Unbuilt.xsl", PreCheck::kNone, false, kShows, nullptr, "tests/game/dispatch_test.cpp"},
    {"Twice.xsl", PreCheck::kNone, false, kShows, First, "tests/game/dispatch_test.cpp"},
    {"Twice.xsl", PreCheck::kNone, false, kShows, Second, "tests/game/dispatch_test.cpp"},
    {"Framed.xsl", PreCheck::kNone, true, kShows, Echo, "tests/game/dispatch_test.cpp"},
    {"NeedsId.xsl", PreCheck::kIdCookie, true, kShows, Echo, "tests/game/dispatch_test.cpp"},
    {"NeedsMp.xsl", PreCheck::kMpCookie, false, kShows, Echo, "tests/game/dispatch_test.cpp"},
    {"Cookie.xsl", PreCheck::kNone, false, kShows, WithCookie, "tests/game/dispatch_test.cpp"},
    {"Later.xsl", PreCheck::kNone, true, kShows, Deferred, "tests/game/dispatch_test.cpp"},
    {"Changes.xsl", PreCheck::kIdCookie, false, kChanges, Echo, "tests/game/dispatch_test.cpp"},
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
    return Run(r);
  }
  std::optional<PageAnswer> Run(const HttpRequest& r) {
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

// A page that changes the game answers only requests from the game's own pages (its
// ports, on the host the request named) or ones that do not say where they come from;
// the test comes before the pre-check, and pages that only show are not tested.
TEST_F(DispatchTest, APageThatChangesTheGameRefusesAnotherSitesRequest) {
  game_.SetGamePort(5050);  // no rooms here: only the game port is the site's
  struct Case {
    const char* fetch_site;
    const char* origin;
    const char* referer;
    bool refused;
  } cases[] = {
      {"", "", "", false},  // an old client says nothing
      {"same-origin", "http://game.example:5050", "", false},
      {"none", "", "", false},  // typed or bookmarked
      {"", "", "http://GAME.example:5050/main1.htm", false},
      {"", "http://game.example:5050", "http://evil.example/", false},  // the origin decides
      {"cross-site", "", "", true},
      {"CROSS-SITE", "http://game.example:5050", "", true},
      {"", "http://evil.example", "", true},
      {"", "http://evil.example:5050", "", true},
      {"", "http://game.example:8080", "", true},  // a port that is not the server's
      {"", "null", "", true},
      {"", "", "http://evil.example/x?game.example:5050", true},
      {"", "", "http://game.example:5050@evil.example/", true},
      {"", "", "about:blank", true},
  };
  for (const auto& c : cases) {
    HttpRequest r;
    r.path = "Changes.xsl";
    r.host = "game.example:5050";
    r.fetch_site = c.fetch_site;
    r.origin = c.origin;
    r.referer = c.referer;
    auto answer = Run(r);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body.find(kCrossSiteRefusal) != std::string::npos, c.refused)
        << c.fetch_site << " " << c.origin << " " << c.referer;
    r.path = "Framed.xsl";
    EXPECT_EQ(Run(r)->body, "<H>echo Framed.xsl<F>");  // shown to anyone
  }
}

TEST_F(DispatchTest, GamePageTablesAndExit) {
  HttpRequest r;
  r.path = "Exit.xsl";
  std::optional<PageAnswer> exit;
  RunPage(kGamePages.get, game_, r, [&](PageAnswer a) { exit = a; });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->body, "<script>history.go(-3)</script>");
  EXPECT_EQ(exit->extra_headers,
            "\r\nSet-Cookie: ID=; path=/; SameSite=Lax\r\nSet-Cookie: PwdS=; path=/; SameSite=Lax"
            "\r\nSet-Cookie: Pwd=; path=/; SameSite=Lax\r\nSet-Cookie: Rnd=; path=/; SameSite=Lax");
  r.method = HttpMethod::kPost;
  EXPECT_FALSE(RunPage(kGamePages.post, game_, r, [](PageAnswer) {}));  // Exit.xsl is a GET page only
  EXPECT_EQ(kGamePages.get.size(), 41u);
  EXPECT_EQ(kGamePages.post.size(), 32u);
  EXPECT_STREQ(kGamePages.get.front().page, "WuPin.xsl");
  EXPECT_STREQ(kGamePages.post.back().page, "NetBar.xsl");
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
