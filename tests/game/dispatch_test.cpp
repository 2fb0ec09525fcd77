#include "game/page_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/page_table.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "http/response.h"
#include "pages/page_test_support.h"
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
  EXPECT_EQ(kGamePages.get.size(), 42u);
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

// ---------------------------------------------------------------------------------------
// The session and the guard a row names

// What the handlers of the session table saw.
struct Seen {
  int calls = 0;
  SessionCheck session;
};
Seen seen;
PageAnswer Records(PageCall& c) {
  ++seen.calls;
  seen.session = c.session;
  return "ran";
}
PageAnswer Throws(PageCall&) {
  ++seen.calls;
  throw std::runtime_error("boom");
}
PageReply later_reply;
PageGuard later_guard;
PageAnswer DefersAndFailsLater(PageCall& c) {
  later_reply = c.Later();
  later_guard = c.Guard();
  return {};
}

const PageRow kSessionTable[] = {
    {"Needs.xsl", PreCheck::kNone, false, kShows, Records, "tests/game/dispatch_test.cpp", NeedsSession("N6,C8")},
    {"Offers.xsl", PreCheck::kNone, false, kShows, Records, "tests/game/dispatch_test.cpp", OffersSession("N6")},
    {"Fails.xsl", PreCheck::kNone, false, kShows, Throws, "tests/game/dispatch_test.cpp", {}, Failure("调用测试程序时出错。", "出错")},
    {"Plain.xsl", PreCheck::kNone, true, kShows, Throws, "tests/game/dispatch_test.cpp", {}, PlainFailure("[错误] 测试")},
    {"Unguarded.xsl", PreCheck::kNone, false, kShows, Throws, "tests/game/dispatch_test.cpp"},
    {"Later.xsl", PreCheck::kNone, false, kShows, DefersAndFailsLater, "tests/game/dispatch_test.cpp", {},
     Failure("调用稍后程序时出错。")},
    {"Checked.xsl", PreCheck::kNone, false, kShows, Records, "tests/game/dispatch_test.cpp", NeedsSession("N6"),
     Failure("调用检查程序时出错。")},
};

class RowSessionTest : public test::PageTest {
 protected:
  RowSessionTest() {
    seen = {};
    id_ = AddCharacter("甲乙", "C7='123456789012345678',N6=50,C8='武当派'");
  }
  PageAnswer Run(const std::string& path, const std::string& cookies = "") {
    HttpRequest r = GetRequest(path, "", cookies);
    r.peer_address = peer_;
    PageAnswer answer("<none>");
    EXPECT_TRUE(RunPage(kSessionTable, game_, r, [&](PageAnswer a) { answer = std::move(a); })) << path;
    return answer;
  }
  size_t LogLines(const std::string& part) const {
    return static_cast<size_t>(std::count_if(screen_.lines.begin(), screen_.lines.end(),
                                             [&](const std::string& l) { return test::Has(l, part); }));
  }
  std::string Good() const { return " ID=" + std::to_string(id_) + "; Rnd=123456789012345678;"; }
  int id_ = 0;
};

TEST_F(RowSessionTest, ARowThatNeedsASessionRefusesAFailedOneBeforeTheHandlerRuns) {
  EXPECT_EQ(Run("Needs.xsl").body, kNotLoggedInScript);
  EXPECT_EQ(Run("Needs.xsl", " ID=" + std::to_string(id_) + "; Rnd=123456789012345679;").body,
            BuildMessagePage(game_.settings, "L", "提示", "你是否未登录？"));
  EXPECT_EQ(Run("Needs.xsl", " ID=999; Rnd=123456789012345678;").body,
            BuildMessagePage(game_.settings, "L", "提示", "你是否未登录？"));
  EXPECT_EQ(seen.calls, 0);

  EXPECT_EQ(Run("Needs.xsl", Good()).body, "ran");
  EXPECT_EQ(seen.calls, 1);
  ASSERT_TRUE(seen.session.Valid());
  EXPECT_EQ(seen.session.id, id_);
  EXPECT_EQ(seen.session.row.Int("N6"), 50);  // the row's columns, read with the check
  EXPECT_EQ(seen.session.row.Text("C8"), "武当派");
}

TEST_F(RowSessionTest, ARowThatOffersTheSessionLetsTheHandlerAnswerAFailedOne) {
  EXPECT_EQ(Run("Offers.xsl", " ID=" + std::to_string(id_) + "; Rnd=1;").body, "ran");
  EXPECT_EQ(seen.session.outcome, SessionCheck::Outcome::kUnknownSession);
  EXPECT_EQ(Run("Offers.xsl").body, "ran");
  EXPECT_EQ(seen.session.outcome, SessionCheck::Outcome::kNotLoggedIn);
  EXPECT_EQ(Run("Offers.xsl", Good()).body, "ran");
  EXPECT_EQ(seen.session.row.Int("N6"), 50);
  EXPECT_EQ(seen.calls, 3);
}

TEST_F(RowSessionTest, AnEscapingErrorGetsTheRowsFailureAndIsLoggedOnceAMinute) {
  std::string failure = BuildMessagePage(game_.settings, "L", "出错", "调用测试程序时出错。");
  EXPECT_EQ(Run("Fails.xsl", Good()).body, failure);
  EXPECT_EQ(Run("Fails.xsl", Good()).body, failure);
  EXPECT_EQ(LogLines(" 页面 Fails.xsl 出错（角色 " + std::to_string(id_) + "）：boom"), 1u);
  EXPECT_EQ(seen.calls, 2);
  game_.definitions.PageHeader = "<H>";
  game_.definitions.PageFooter = "<F>";
  EXPECT_EQ(Run("Plain.xsl").body, "<H>[错误] 测试<F>");  // the text alone, framed
  EXPECT_EQ(LogLines(" 页面 Plain.xsl 出错（角色 0）：boom"), 1u);
  EXPECT_THROW(Run("Unguarded.xsl"), std::runtime_error);  // the HTTP layer's 500 page

  int calls = seen.calls;
  Db().Execute("drop table Y");  // the session check itself fails inside the guard
  EXPECT_EQ(Run("Checked.xsl", Good()).body, BuildMessagePage(game_.settings, "L", "错误", "调用检查程序时出错。"));
  EXPECT_EQ(LogLines(" 页面 Checked.xsl 出错（角色 " + std::to_string(id_) + "）："), 1u);
  EXPECT_EQ(seen.calls, calls);
}

TEST_F(RowSessionTest, TheLaterPartOfADeferredPageTakesTheRowsGuardFromTheCall) {
  EXPECT_EQ(Run("Later.xsl", Good()).body, "<none>");  // nothing until the later part answers
  std::optional<PageAnswer> answer;
  PageReply reply = [&](PageAnswer a) { answer = std::move(a); };
  reply(later_guard.Run(game_, []() -> PageAnswer { throw std::runtime_error("later"); }));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, BuildMessagePage(game_.settings, "L", "错误", "调用稍后程序时出错。"));
  EXPECT_EQ(LogLines(" 页面 Later.xsl 出错（角色 " + std::to_string(id_) + "）：later"), 1u);
  later_reply(later_guard.Run(game_, [] { return PageAnswer("done"); }));
}

}  // namespace
}  // namespace jade
