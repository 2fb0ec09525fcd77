// The operators' audit log: one row of admin_audit per action on the administration port
// (a login or a refused one, a page refused for want of a session, a logout, a character
// viewed, a saved edit, an SQL statement or condition, a password change, a player's
// password reset, a kick, a ban, a notice, a post refused for want of the form token),
// with the time, the operator, the address, what was done and how it ended. Each row also
// goes to the server's log, so that the journal keeps what the table might lose. A row that
// cannot be written is reported in the system log; the action itself goes on. Only the
// server writes the table: operators' SQL runs where it cannot (operator_sql.h).
#pragma once

#include <string>

namespace jade {

class Game;

struct AuditEntry {
  int operator_id = 0;
  std::string address;
  std::string kind;     // "login", "session", "logout", "view", "edit", "sql", "query", "password",
                        // "userpwd", "kick", "ban", "notice", "sect", "netbar", "quiz", "reload", "form"
  std::string detail;   // the statement, the record edited, the ID typed
  std::string outcome;  // "ok", "refused" or the database's error
};

inline constexpr const char* kAuditOk = "ok";
inline constexpr const char* kAuditRefused = "refused";

void AuditAdminAction(Game& game, const AuditEntry& entry);

// Drops every trigger that names admin_audit, one log line each (at start).
void DropAuditTriggers(Game& game);

}  // namespace jade
