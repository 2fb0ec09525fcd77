// The page tables' rows and their dispatcher. A row names a page, the checks the dispatcher
// makes before the handler runs (the cookie it wants, the session it checks), whether the
// answer is wrapped in the page frame, and what the page answers when it fails; the
// dispatcher tries the rows in order. A row without a handler is a page not offered yet:
// it is passed over as if it were absent. The tables themselves are the catalog's.
//
// A handler returns its answer, or calls Later() when it must wait (for password work off
// the loop) and then answers once through the reply it got; what it returned is ignored.
// An answer with an empty body is sent as an empty answer.
//
// The session check and the handler run inside the row's one error guard: an error is
// logged as the page's (GuardSiteOf) and answered with the row's failure. The part of a
// deferred page that runs later takes the same guard from the call (PageCall::Guard).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "db/database.h"
#include "game/guard.h"
#include "game/page_stats.h"
#include "game/session.h"
#include "http/http_service.h"
#include "http/request.h"
#include "platform/tcp_service.h"

namespace jade {

class Game;
struct Settings;

struct PageAnswer {
  PageAnswer() = default;
  PageAnswer(std::string b) : body(std::move(b)) {}
  PageAnswer(const char* b) : body(b) {}
  PageAnswer(std::string b, std::string headers) : body(std::move(b)), extra_headers(std::move(headers)) {}
  std::string body;           // "": an empty answer (Content-Length: 0)
  std::string extra_headers;  // each line starts with "\r\n"
  // The connection reads nothing more for this long once the answer is on its way: a
  // sender refused for going too fast then costs the loop one answer a pause.
  int64_t hold_reads_us = 0;
};

using PageReply = std::function<void(PageAnswer)>;

// Where a page runs, for the log line of an error: the page and the character (0 when unknown).
struct PageSite {
  std::string page;
  int character = 0;
  std::string address = "";  // the request's; the same failure from it is logged once a minute
};
// The request's page and the ID cookie, else the form's ID.
PageSite SiteOf(const HttpRequest& request);

// The site of a page's failure: " 页面 Login.xsl 出错（角色 12）：<error>".
GuardSite GuardSiteOf(const PageSite& site);

// Runs body in the one guard; an error is logged (site is read then) and answered with
// failure().
template <typename Body, typename OnFailure>
PageAnswer GuardedBy(Game& game, const PageSite& site, OnFailure&& failure, Body&& body) {
  return RunGuarded(game, [&] { return GuardSiteOf(site); }, failure, body);
}

// A page's error guard as a value, for the part of a page that runs later.
struct PageGuard {
  PageSite site;
  PageAnswer failure;
  PageAnswer Run(Game& game, const std::function<PageAnswer()>& body) const {
    return GuardedBy(game, site, [this] { return failure; }, body);
  }
};

// What a page answers to an error: a message page, or the text alone (icon nullptr).
struct PageFailure {
  const char* text = nullptr;  // none: no guard, an error gets the HTTP layer's 500 page
  const char* title = "错误";
  const char* icon = "L";
};
constexpr PageFailure Failure(const char* text, const char* title = "错误", const char* icon = "L") {
  return {text, title, icon};
}
constexpr PageFailure PlainFailure(const char* text) { return {text, nullptr, nullptr}; }
std::string FailureAnswer(const Settings& settings, const PageFailure& failure);

class PageCall {
 public:
  PageCall(Game& game, const HttpRequest& request, PageReply reply, PageFailure failure = {})
      : game(game), request(request), site(SiteOf(request)), reply_(std::move(reply)), failure_(failure) {}
  Game& game;
  const HttpRequest& request;
  // The row's session check, made before the handler runs (none when the row names none).
  SessionCheck session;
  // Where an error is logged; a handler whose form's ID is no character's names another.
  PageSite site;
  // The handler answers later through the returned reply; its return value is ignored.
  PageReply Later() {
    deferred_ = true;
    return reply_;
  }
  bool Deferred() const { return deferred_; }
  // The row's failure answer and its guard, for the part that runs later.
  PageAnswer Fail() const;
  PageGuard Guard() const { return {site, Fail()}; }
  // For the part that runs later: whether the session the row checked still holds. A second
  // look at a token that passed once already counts no failure against the address.
  std::function<bool()> SessionHolds() const;

 private:
  PageReply reply_;
  PageFailure failure_;
  bool deferred_ = false;
};

using PageHandler = PageAnswer (*)(PageCall& call);
// What a page will read from the database, known from the request alone (see read_ahead.h).
using PageReads = void (*)(const HttpRequest& request, std::vector<DbRead>& reads);

enum class PreCheck {
  kNone,
  kIdCookie,  // the ID cookie must be there
  kMpCookie,  // the MP cookie must be there
};

// What a page does: only shows, or changes the game (then it refuses a request that says it
// comes from another site, so that no foreign page can make a player's browser act).
enum class PageEffect { kShows, kChanges };

// Whether the dispatcher checks the ID/Rnd session before the handler runs.
enum class SessionUse {
  kNone,
  kRequired,  // a failed check gets SessionCheck::Refusal; the handler does not run
  kOffered,   // the handler gets the check as it came out and answers a failure itself
};
struct PageSession {
  SessionUse use = SessionUse::kNone;
  const char* columns = "";  // the Y columns read with C7 ("N6,N8"; "*": the whole row)
};
constexpr PageSession NeedsSession(const char* columns) { return {SessionUse::kRequired, columns}; }
constexpr PageSession OffersSession(const char* columns) { return {SessionUse::kOffered, columns}; }

struct PageRow {
  const char* page;
  PreCheck pre_check;
  bool framed;
  PageEffect effect;
  PageHandler handler;
  const char* module;  // the source file that holds the handler ("pages/status.cpp")
  PageSession session = {};  // checked before the handler, inside the guard
  PageFailure failure = {};  // the answer to an error of the check or the handler
  PageReads reads = nullptr;
};

// The game port's tables, GET and POST, in the order in which they are tried.
struct PageTables {
  std::span<const PageRow> get, post;
};

// Runs the first row of the table for the request's path, with its pre-check and frame;
// the answer (framed) goes to reply, now or later. False when no row has that page.
bool RunPage(std::span<const PageRow> table, Game& game, const HttpRequest& request, PageReply reply);

// The game port: the pages of the tables, else static files (GET) or an empty answer (POST).
void HandleGameRequest(Game& game, const PageTables& pages, Connection& connection, const HttpRequest& request);

// The ports of the game's pages as the request's client reaches them: the game port and
// every room's, or a proxy's in front of them (one site for the cross-site test and the
// framing policy).
std::vector<int> OwnPagePorts(Game& game, const HttpRequest& request);
// Refuses a request to a page that changes the game when it comes from another site.
bool RefusedAsCrossSite(Game& game, const HttpRequest& request, PageEffect effect);
inline constexpr const char* kCrossSiteRefusal = "该操作只能从本站的页面进行。";
// The header line ("\r\nContent-Security-Policy: frame-ancestors ...") that lets only the
// game's own pages (its ports, on the host the request named) show a page in a frame.
std::string FramePolicyHeader(Game& game, const HttpRequest& request);

// A reply that sends the answer to the request on the connection, if it is still open then
// (and closes it afterwards when the request asked for that), with the extra header lines
// (its cookies Secure when the request is); the timing is recorded when the answer goes.
PageReply ReplyOn(Connection& connection, const HttpRequest& request, std::string extra_headers = "",
                  PageTiming timing = {});
// The timing of the answer to a request of the game's ports.
PageTiming TimingOf(Game& game, PageKind kind, const HttpRequest& request);

// A file of WWWDir, the missing-file page, or the error answer (closing the connection);
// extra_headers ("\r\n" + line each) go into a file's or the missing-file page's head.
void ServeStaticFile(Connection& connection, const Settings& settings, const std::string& path,
                     const std::string& modified_since, std::string_view extra_headers = {});
// The page of the 500 answer: "程序内部出错！".
std::string ErrorPage(const Settings& settings);

// What every HTTP service of the game shares: the banned and net-bar addresses, the log of
// the limits, the error page.
HttpService::Handlers ServiceHandlers(Game& game, HttpService::RequestHandler on_request,
                                      std::function<void(Connection&)> on_close = nullptr);

// Log out: empties the session cookies and goes three pages back.
PageAnswer ExitPage(PageCall& call);

}  // namespace jade
