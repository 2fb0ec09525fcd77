// The page tables' rows and their dispatcher. A row names a page, the checks the dispatcher
// makes before the handler runs, and whether the answer is wrapped in the page frame; the
// dispatcher tries the rows in order. A row without a handler is a page not offered yet:
// it is passed over as if it were absent. The tables themselves are the catalog's.
//
// A handler returns its answer, or calls Later() when it must wait (for password work off
// the loop) and then answers once through the reply it got; what it returned is ignored.
// An answer with an empty body is sent as an empty answer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "db/database.h"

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

class PageCall {
 public:
  PageCall(Game& game, const HttpRequest& request, PageReply reply)
      : game(game), request(request), reply_(std::move(reply)) {}
  Game& game;
  const HttpRequest& request;
  // The handler answers later through the returned reply; its return value is ignored.
  PageReply Later() {
    deferred_ = true;
    return reply_;
  }
  bool Deferred() const { return deferred_; }

 private:
  PageReply reply_;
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

struct PageRow {
  const char* page;
  PreCheck pre_check;
  bool framed;
  PageEffect effect;
  PageHandler handler;
  const char* module;  // the source file that holds the handler ("pages/status.cpp")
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

// The ports of the game's pages: the game port and every room's (one site for the
// cross-site test and the framing policy).
std::vector<int> OwnPagePorts(Game& game);
// Refuses a request to a page that changes the game when it comes from another site.
bool RefusedAsCrossSite(Game& game, const HttpRequest& request, PageEffect effect);
inline constexpr const char* kCrossSiteRefusal = "该操作只能从本站的页面进行。";
// The header line ("\r\nContent-Security-Policy: frame-ancestors ...") that lets only the
// game's own pages (its ports, on the host the request named) show a page in a frame.
std::string FramePolicyHeader(Game& game, const HttpRequest& request);

// A reply that sends a page answer on the connection, if it is still open then (and
// closes it afterwards when the request asked for that), with the extra header lines.
PageReply ReplyOn(Connection& connection, std::string extra_headers = "");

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
