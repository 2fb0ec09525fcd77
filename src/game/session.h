// The session of a logged-in player: one rule for every check (the token has the shape it is
// issued in and equals the stored one), the check of the game pages' cookies and of a room
// visitor's slot against Y.C7, and the guard that shuts out an address that keeps failing (a
// token guesser gets nowhere).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/database.h"
#include "http/request.h"

namespace jade {

class Game;
struct Settings;

// Failed session checks per address: past the limit within a minute, the address's checks
// fail at once for a minute. The failures are counted in the site's table, so that every
// process counts one address as one; the addresses shut out are also kept here, since every
// session check asks (another process's are read again when it tells of them).
class SessionGuard {
 public:
  static constexpr int64_t kWindowSeconds = 60;
  bool ShutOut(const std::string& address, int64_t now) const;
  // Counts a failure; true when it shut the address out just now.
  bool NoteFailure(Database& db, const std::string& address, int64_t now, int limit);
  // The addresses shut out, as the table has them at now.
  void Reload(Database& db, int64_t now);
  // At housekeeping: the records with nothing left to count go.
  void ForgetSpent(Database& db, int64_t now);

 private:
  void Keep(const std::string& address, int64_t until, int64_t now);
  std::unordered_map<std::string, int64_t> shut_until_;
};

// The one session rule. A failure from an address (not "" for tokens the server holds
// itself) counts against it, and an address that is shut out fails whatever it sends.
bool SessionTokenMatches(Game& game, std::string_view stored, std::string_view token,
                         const std::string& address);

struct SessionCheck {
  enum class Outcome { kNotLoggedIn, kUnknownSession, kValid };
  Outcome outcome = Outcome::kNotLoggedIn;
  int id = 0;
  ResultSet row;  // the requested columns of the player's row when valid
  bool Valid() const { return outcome == Outcome::kValid; }
  // The answer to a failed check: the not-logged-in script or "你是否未登录？".
  std::string Refusal(const Settings& settings) const;
};

// The read of a session check: C7 and the columns of the character's row ("*": the whole
// row, read as the status sheet reads it ahead).
DbRead SessionRead(int id, std::string_view columns);

// The session of the request's ID and Rnd cookies against Y.C7; columns is a list of Y
// columns written by the caller ("N6,N8"). The game pages' dispatcher makes this check.
SessionCheck CheckSession(Game& game, const HttpRequest& request, std::string_view columns);

// A room visitor's session: the slot's character and token against Y.C7. The token is the
// server's own, so a mismatch charges no address.
SessionCheck CheckVisitorSession(Game& game, int id, std::string_view token, std::string_view columns);

// Whether a request's Rnd cookie is a room slot's token: a page that speaks for the visitor
// in a slot, after its own CheckSession; the room may be served by another process than the
// page, which hands it the cookie and the address. A mismatch counts against the address.
bool RequestHoldsSlotToken(Game& game, std::string_view slot_token, std::string_view rnd_cookie,
                           const std::string& peer_address);

// Loans, professions, founding and the like are for members (Y.T "1"), unless the site has
// none (Member off). row holds the column T.
bool MayUseMemberServices(const Settings& settings, const ResultSet& row);

}  // namespace jade
