// The one error guard of the game's handlers: a page's, a room command's and an operation
// they share. It runs the body; an error is logged once as a failure at the site (folded
// with its repeats, see Game::LogFailure) and answered with on_error(). The page dispatcher
// and the room actions dress the answer their way (page_dispatch.h, chat/commands.h).
#pragma once

#include <exception>
#include <string>

namespace jade {

class Game;

// Where a failure happened, as its log line names it.
struct GuardSite {
  std::string what;         // "页面 Login.xsl", "攻击", "钱庄" ...
  int character = 0;        // 0 when unknown
  std::string address = {};  // when given, the same failure from it is logged once a minute
};

void LogGuardedFailure(Game& game, const GuardSite& site, const std::exception& error);

// site_of() names the site once an error has come (a handler may learn it on the way).
template <typename SiteOf, typename OnError, typename Body>
auto RunGuarded(Game& game, SiteOf&& site_of, OnError&& on_error, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    LogGuardedFailure(game, site_of(), e);
    return on_error();
  }
}

}  // namespace jade
