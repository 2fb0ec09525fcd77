/*
 * Binds the entry's fields as statement parameters, so quotes in a logged SQL text need no
 * escaping, and keeps an exception from the insert away from the caller.
 */
#include "admin/audit.h"

#include "game/game.h"

namespace jade {

void AuditAdminAction(Game& game, const AuditEntry& e) {
  try {
    game.Db().Execute("insert into admin_audit(DoneAt,OperatorID,Address,Kind,Detail,Outcome) values(?,?,?,?,?,?)",
                      {game.GetClock().NowDayNumber(), e.operator_id, e.address, e.kind, e.detail, e.outcome});
  } catch (const std::exception& error) {
    game.LogFailure("admin_audit " + e.kind, std::to_string(e.operator_id), error.what());
  }
}

}  // namespace jade
