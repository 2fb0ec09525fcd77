// SQL execution: a statement that changes rows, a query with its result table, a failing
// statement (its text escaped, the database's message shown, the service going on), and
// the refusals without the session or its form token.
#include "admin/admin_test_support.h"
#include "admin/sql_page.h"
#include "platform/encoding.h"

namespace jade::test {
namespace {

class SqlPageTest : public LoggedInAdminTest {
 protected:
  void SetUp() override {
    LoggedInAdminTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Db().Execute("insert into B(ID,C1,N1) values(1,'老虎',500)");
    Db().Execute("insert into B(ID,C1,N1) values(2,'<野狼>',90)");
  }
  PageAnswer Sql(const std::string& statement) {
    return AdminPost("SQLCMD.xsl", "SQL=" + UrlComponent(statement) + TokenField(), cookies_);
  }
};

TEST_P(SqlPageTest, AStatementRunsAsTypedBelowTheBoxThatKeepsIt) {
  auto answer = Sql("update B set N1=N1+1, C3='it''s' where ID=1");
  size_t box = answer.body.find("<textarea name=SQL rows=8 cols=80>update B set N1=N1+1, C3=&#39;it&#39;&#39;s&#39; where ID=1"
                                "</textarea>");
  size_t said = answer.body.find("操作成功，更改了 1 行");
  EXPECT_NE(box, std::string::npos) << WireToUtf8(answer.body);
  EXPECT_NE(said, std::string::npos);
  EXPECT_LT(box, said);
  EXPECT_TRUE(Says(answer, "<form method=Post action='/SQLCMD.xsl'>" + FormTokenInput(session_)));
  auto row = Db().Query("select N1,C3 from B where ID=1");
  EXPECT_EQ(row.Int("N1"), 501);
  EXPECT_EQ(row.Text("C3"), "it's");  // decoded only: the quote stays a quote
}

TEST_P(SqlPageTest, AChangeTellsHowManyRowsItChanged) {
  const struct {
    const char* statement;
    const char* said;
  } cases[] = {
      {"update B set N1=1", "操作成功，更改了 2 行"},
      {"update B set N1=2 where ID=1", "操作成功，更改了 1 行"},
      {"update B set N1=3 where ID=99", "没有符合条件的记录"},
      {"delete from B where C1='无此动物'", "没有符合条件的记录"},
      {"insert into B(ID,C1) values(3,'狐狸')", "操作成功，更改了 1 行"},
      {"delete from B where ID>1", "操作成功，更改了 2 行"},
      {"create table Scratch(a integer)", "操作成功"},  // SQLite only: the role of PostgreSQL creates nothing
  };
  for (const auto& c : cases) {
    if (Has(c.statement, "create") && Db().Engine() == DbEngine::kPostgresql) continue;
    auto answer = Sql(c.statement);
    EXPECT_TRUE(Says(answer, std::string("<hr>") + c.said)) << c.statement << ": " << WireToUtf8(answer.body);
    if (c.said == std::string("操作成功")) {
      EXPECT_FALSE(Says(answer, "更改了")) << c.statement;
    }
  }
}

TEST_P(SqlPageTest, AnEditsLabelComesFromItsStatement) {
  const struct {
    const char* statement;
    const char* label;  // "" = a plain statement
  } cases[] = {
      {"update W set C2='短剑',N2=250 where ID=5", "W:5"},
      {"UPDATE b SET N1=1 WHERE id = 12", "B:12"},
      {"delete from Y where ID=3", "Y:3"},
      {"update W set C2='a' where 1=1 -- where ID=5", ""},
      {"update W set C2='x where ID=3' where ID=4", ""},
      {"update A set C2='x' where ID=1", ""},
      {"update W set N2=1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EditedRecord(c.statement), c.label) << c.statement;
}

TEST_P(SqlPageTest, AQueryShowsItsRowsEscaped) {
  auto answer = Sql("select ID,C1,N1 from B order by ID");
  EXPECT_TRUE(Says(answer, "<tr align=middle bgcolor=#DDDDFF><td>id<td>c1<td>n1</tr>")) << WireToUtf8(answer.body);
  EXPECT_TRUE(Says(answer, "<tr align=middle><td>1<td>老虎<td>500</tr><tr align=middle><td>2<td>&lt;野狼&gt;<td>90</tr>"));
  EXPECT_TRUE(Says(answer, "共2条记录"));
  EXPECT_TRUE(Says(Sql("select top 1 C1 from B order by ID"), "<td>老虎</tr></table>共1条记录"));  // the desktop dialect
}

TEST_P(SqlPageTest, AFailingStatementShowsItsTextAndTheDatabasesMessageAndTheServiceGoesOn) {
  auto answer = Sql("update Nowhere set C1='<script>' where ID=1");
  EXPECT_TRUE(Says(answer, "执行SQL语句时出错，请检查SQL语句是否正确。语句如下：<br>update Nowhere set C1=&#39;&lt;script&gt;&#39; "
                           "where ID=1<br>数据库的回答："))
      << WireToUtf8(answer.body);
  EXPECT_TRUE(Says(answer, "owhere"));  // the engine names the missing table (SQLite keeps its case)
  EXPECT_FALSE(Says(answer, "<script>'"));
  EXPECT_TRUE(Says(Sql("update B set N1=7 where ID=1"), "操作成功"));
  EXPECT_EQ(Db().Query("select N1 from B where ID=1").Int("N1"), 7);
}

TEST_P(SqlPageTest, NothingChangesWithoutTheSessionOrItsFormToken) {
  std::string statement = "SQL=" + UrlComponent("delete from B");
  EXPECT_EQ(AdminPost("SQLCMD.xsl", statement + TokenField()).body, kWrongSessionText);
  EXPECT_TRUE(Says(AdminPost("SQLCMD.xsl", statement, cookies_), kStaleFormText));
  EXPECT_EQ(Db().Query("select count(*) from B").Int(size_t{0}), 2);
  auto form = AdminGet("SQLCMD.xsl", "", cookies_);
  EXPECT_TRUE(Says(form, "<form method=Post action='/SQLCMD.xsl'>" + FormTokenInput(session_)));
  EXPECT_TRUE(Says(form, "<textarea name=SQL"));
}

JADE_ADMIN_ENGINES(SqlPageTest);

}  // namespace
}  // namespace jade::test
