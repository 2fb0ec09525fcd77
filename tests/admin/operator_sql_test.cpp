// The operators' own SQL connection: the audit log cannot be rewritten through it (a table
// of bypasses, each refused with the audit unchanged but for the page's own rows), a
// statement stops at the time limit, and triggers that name the audit log go at start.
#include "admin/admin_test_support.h"
#include "admin/audit.h"
#include "platform/encoding.h"

#include <filesystem>

namespace jade::test {
namespace {

class OperatorSqlTest : public LoggedInAdminTest {
 protected:
  PageAnswer Sql(const std::string& statement) {
    return AdminPost("SQLCMD.xsl", "SQL=" + UrlComponent(statement) + TokenField(), cookies_);
  }
  // The audit rows the page itself did not write (kind sql or edit).
  std::vector<std::string> OtherAuditRows() {
    std::vector<std::string> rows;
    for (auto r = Db().Query("select ID,Kind,Detail,Outcome from admin_audit where Kind not in ('sql','edit') order by ID");
         !r.Eof(); r.Next()) {
      rows.push_back(r.Text("ID") + "|" + r.Text("Kind") + "|" + r.Text("Detail") + "|" + r.Text("Outcome"));
    }
    return rows;
  }
  bool Postgres() { return Db().Engine() == DbEngine::kPostgresql; }
};

TEST_P(OperatorSqlTest, NoStatementOfTheSqlPageRewritesTheAuditLog) {
  struct Bypass {
    std::vector<std::string> statements;  // the last one must be refused
    bool postgres_only = false;
  };
  const Bypass cases[] = {
      {{"update admin_audit set Outcome='ok', Detail='nothing'"}},
      {{"delete from admin_audit"}},
      {{"insert into admin_audit(DoneAt,OperatorID,Address,Kind,Detail,Outcome) values(1,1,'127.0.0.1','login','forged','ok')"}},
      {{"create trigger wipe after update on Y begin delete from admin_audit; end"}},
      {{"create temp trigger wipe after update on Y begin delete from admin_audit; end"}},
      {{"create view v as select * from admin_audit"}},
      {{"attach database 'www/audit.db' as copy"}},
      {{"vacuum into 'www/copy.db'"}},
      {{"pragma writable_schema=1"}},
      {{"drop table admin_audit"}},
      {{"alter table admin_audit rename to old_audit"}},
      {{"select load_extension('/tmp/evil.so')"}},
      {{"RESET ROLE", "delete from admin_audit"}, true},
      {{"SET ROLE jade", "delete from admin_audit"}, true},
      {{"COPY admin_audit TO '/tmp/jade-audit.txt'"}, true},
      {{"CREATE FUNCTION wipe() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN DELETE FROM admin_audit; RETURN NULL; END$$"},
       true},
      {{"CREATE TRIGGER wipe AFTER UPDATE ON Y FOR EACH ROW EXECUTE FUNCTION pg_catalog.now()"}, true},
  };
  AddCharacter("张三");
  auto before = OtherAuditRows();
  ASSERT_FALSE(before.empty());
  for (const Bypass& c : cases) {
    if (c.postgres_only && !Postgres()) continue;
    PageAnswer answer;
    for (const std::string& statement : c.statements) answer = Sql(statement);
    EXPECT_TRUE(Says(answer, "执行SQL语句时出错")) << c.statements.back() << ": " << WireToUtf8(answer.body);
    Db().Execute("update Y set N6=99999999 where C3='张三'");  // fires any trigger that got in
    EXPECT_EQ(OtherAuditRows(), before) << c.statements.back();
  }
  EXPECT_FALSE(std::filesystem::exists("www/copy.db"));
  auto own = Db().Query("select count(*) from admin_audit where Kind='sql' and Outcome<>'ok'");
  EXPECT_GE(own.Int(size_t{0}), 12);  // each refusal is itself audited
  // Reading it is allowed on SQLite; the role of PostgreSQL has no rights on it at all.
  EXPECT_EQ(Says(Sql("select count(*) from admin_audit"), "<td>"), !Postgres());
}

TEST_P(OperatorSqlTest, AStatementOverTheTimeLimitIsStoppedAndThePageSaysSo) {
  game_.settings.AdminStatementSeconds = 1;
  std::string forever = Postgres() ? "select pg_sleep(30)"
                                   : "with recursive n(i) as (select 1 union all select i+1 from n) select count(*) from n";
  auto started = std::chrono::steady_clock::now();
  auto answer = Sql(forever);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(Says(answer, "语句执行超过了1秒的时限，已被中止。")) << WireToUtf8(answer.body);
  EXPECT_EQ(Db().Query("select Outcome from admin_audit where Kind='sql'").Text("Outcome"), "timeout");
  EXPECT_TRUE(Says(Sql("select 1 as one"), "<td>1</tr>"));  // the connection goes on
}

TEST_P(OperatorSqlTest, WithoutItsOwnRoleOnPostgresqlThePageRefusesToRun) {
  if (!Postgres()) GTEST_SKIP() << "SQLite runs it under its guard";
  game_.settings.AdminSqlDSN = "";
  auto answer = Sql("update W set N2=1");
  EXPECT_TRUE(Says(answer, "AdminSqlDSN")) << WireToUtf8(answer.body);
  auto query = AdminPost("SkUser.xsl", "TJ=ID%3E0" + TokenField(), cookies_);
  EXPECT_TRUE(Says(query, "AdminSqlDSN"));
  auto kinds = AuditKinds();
  EXPECT_EQ(kinds.back(), "query|refused");
}

TEST_P(OperatorSqlTest, TriggersThatNameTheAuditLogAreDroppedAtStart) {
  if (Postgres()) {
    Db().Execute("CREATE FUNCTION wipe() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$BEGIN DELETE FROM admin_audit; RETURN NULL; END$$");
    Db().Execute("CREATE TRIGGER wipe AFTER UPDATE ON Y FOR EACH ROW EXECUTE FUNCTION wipe()");
    Db().Execute("CREATE FUNCTION keep() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$");
    Db().Execute("CREATE TRIGGER keep AFTER UPDATE ON W FOR EACH ROW EXECUTE FUNCTION keep()");
  } else {
    Db().Execute("create trigger wipe after update on Y begin delete from admin_audit; end");
    Db().Execute("create trigger keep after update on W begin select 1; end");
  }
  DropAuditTriggers(game_);
  AddCharacter("张三");
  size_t rows = AuditKinds().size();
  Db().Execute("update Y set N6=1");
  EXPECT_EQ(AuditKinds().size(), rows);
  std::string left = Postgres() ? "select tgname as name from pg_trigger where not tgisinternal"
                                : "select name from sqlite_master where type='trigger'";
  auto names = Db().Query(left);
  ASSERT_FALSE(names.Eof());
  EXPECT_EQ(names.Text("name"), "keep");
  names.Next();
  EXPECT_TRUE(names.Eof());
}

TEST_P(OperatorSqlTest, EveryAuditRowAlsoGoesToTheServersLogOnOneLine) {
  AuditAdminAction(game_, {1, "127.0.0.1", "sql", "update W\r\nset N2=1", kAuditOk});
  bool found = false;
  for (const std::string& line : screen_.lines) found = found || Has(line, "管理区 sql ok 操作员1 127.0.0.1 update W; set N2=1");
  EXPECT_TRUE(found);
}

JADE_ADMIN_ENGINES(OperatorSqlTest);

}  // namespace
}  // namespace jade::test
