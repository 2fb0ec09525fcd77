// The operators' audit log: one row of admin_audit per action on the administration port
// (a login or a refused one, a logout, a saved edit, an SQL statement, a password change,
// a post refused for want of the session's form token),
// with the time, the operator, the address, what was done and how it ended. A row that
// cannot be written is reported in the system log; the action itself goes on.
#pragma once

#include <string>

namespace jade {

class Game;

struct AuditEntry {
  int operator_id = 0;
  std::string address;
  std::string kind;     // "login", "logout", "edit", "sql", "password", "form"
  std::string detail;   // the statement, the record edited, the ID typed
  std::string outcome;  // "ok", "refused" or the database's error
};

inline constexpr const char* kAuditOk = "ok";
inline constexpr const char* kAuditRefused = "refused";

void AuditAdminAction(Game& game, const AuditEntry& entry);

}  // namespace jade
