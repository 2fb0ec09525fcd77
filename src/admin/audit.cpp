#include "admin/audit.h"

#include "game/game.h"
#include "platform/encoding.h"

namespace jade {

namespace {

// Bytes of the detail a log line carries; the row keeps it whole.
constexpr size_t kLoggedDetail = 300;

// Triggers that name the audit log: a trigger on any table could rewrite it when the game's
// own statements fire it. Name and table of each.
struct Trigger {
  std::string name;
  std::string table;
};

std::vector<Trigger> AuditTriggers(Database& db) {
  std::vector<Trigger> found;
  bool sqlite = db.Dialect() == DbEngine::kSqlite;
  auto rows = sqlite ? db.Query("select name,tbl_name from sqlite_master where type='trigger' and "
                                "lower(sql) like '%admin_audit%'")
                     : db.Query("select t.tgname as name,c.relname as tbl_name from pg_trigger t "
                                "join pg_class c on c.oid=t.tgrelid join pg_proc p on p.oid=t.tgfoid "
                                "where not t.tgisinternal and (c.relname='admin_audit' or "
                                "lower(p.prosrc) like '%admin_audit%')");
  for (; !rows.Eof(); rows.Next()) found.push_back({rows.Text("name"), rows.Text("tbl_name")});
  return found;
}

std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

void AuditAdminAction(Game& game, const AuditEntry& e) {
  game.AddLogLine(" 管理区 " + e.kind + " " + OneLine(e.outcome) + " 操作员" + std::to_string(e.operator_id) + " " +
                  e.address + " " + std::string(TruncateWire(OneLine(e.detail), kLoggedDetail)));
  try {
    game.Db().Execute("insert into admin_audit(DoneAt,OperatorID,Address,Kind,Detail,Outcome) values(?,?,?,?,?,?)",
                      {game.GetClock().NowDayNumber(), e.operator_id, e.address, e.kind, e.detail, e.outcome});
  } catch (const std::exception& error) {
    game.LogFailure("admin_audit " + e.kind, std::to_string(e.operator_id), error.what());
  }
}

void DropAuditTriggers(Game& game) {
  Database& db = game.Db();
  try {
    for (const Trigger& t : AuditTriggers(db)) {
      bool sqlite = db.Dialect() == DbEngine::kSqlite;
      db.Execute("DROP TRIGGER " + Quoted(t.name) + (sqlite ? "" : " ON " + Quoted(t.table)));
      game.AddLogLine(" 删除了触发器 " + OneLine(t.name) + "（表 " + OneLine(t.table) + "），它涉及审计记录 admin_audit。");
    }
  } catch (const std::exception& error) {
    game.LogFailure("admin_audit triggers", "0", error.what());
  }
}

}  // namespace jade
