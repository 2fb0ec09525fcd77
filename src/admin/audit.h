// The operators' audit log: one row of admin_audit per action on the administration port
// (a login or a refused one, a logout, a saved edit, an SQL statement, a password change,
// a post refused for want of the session's form token),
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
  std::string kind;     // "login", "logout", "edit", "sql", "query", "password", "form"
  std::string detail;   // the statement, the record edited, the ID typed
  std::string outcome;  // "ok", "refused" or the database's error
};

inline constexpr const char* kAuditOk = "ok";
inline constexpr const char* kAuditRefused = "refused";

void AuditAdminAction(Game& game, const AuditEntry& entry);

// Drops every trigger that names admin_audit, one log line each (at start).
void DropAuditTriggers(Game& game);

}  // namespace jade
