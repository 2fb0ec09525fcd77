// The lists and editors of the game tables: paging, the heading and row cells of each
// list, the character search by the operator's condition, each editor's fields, the
// secrets the character editor never shows, and a save through SQLCMD.xsl with the
// editor's form (refused without the session's form token).
#include "admin/admin_test_support.h"
#include "platform/encoding.h"

namespace jade::test {
namespace {

// Each test runs with the session that the base fixture logged in, and Page sends that session's
// cookies with every request. The tests put their rows straight into the database and then read
// the pages as the operator's browser would receive them.
class TableEditorsTest : public LoggedInAdminTest {
 protected:
  PageAnswer Page(const std::string& path, const std::string& query = "") { return AdminGet(path, query, cookies_); }
};

TEST_P(TableEditorsTest, ThirtyOneGoodsMakeThreePagesOfFifteen) {
  // N2 repeats the running number. The expected pages follow from 31 = 15 + 15 + 1 with the
  // highest ID first: page 1 starts at 31, page 2 at 31 - 15 = 16, and page 3 holds the single row
  // 1.
  for (int i = 1; i <= 31; ++i) Db().Execute("insert into W(C1,C2,N2) values('药品',?,?)", {"药" + std::to_string(i), i});
  // The navigation text may be just a piece of the whole line. Pages 0 and abc are expected to
  // behave like page 1, while page 4, one past the end, is not pulled back: it shows no rows,
  // counts itself as page 4 of 3 and still links to page 3.
  struct Case {
    const char* query;
    int rows;
    const char* first_id;  // the first row on the page (newest first)
    const char* navigation;
  } cases[] = {
      {"page=1", 15, "31", "第一页　上一页　<A HREF=\"?page=2\">下一页</A>　<A HREF=\"?page=3\">最后一页</A>　第1页/共3页 31条记录"},
      {"page=0", 15, "31", "第一页　上一页　<A HREF=\"?page=2\">下一页</A>"},
      {"page=abc", 15, "31", "第1页/共3页"},
      {"page=2", 15, "16", "<A HREF=\"?page=1\">第一页</A>　<A HREF=\"?page=1\">上一页</A>　<A HREF=\"?page=3\">下一页</A>"},
      {"page=3", 1, "1", "<A HREF=\"?page=2\">上一页</A>　下一页　最后一页　第3页/共3页 31条记录"},
      {"page=4", 0, nullptr, "<A HREF=\"?page=3\">上一页</A>　下一页　最后一页　第4页/共3页 31条记录"},
  };
  for (const auto& c : cases) {
    auto page = Page("WuPin.xsl", c.query);
    std::string& b = page.body;
    EXPECT_TRUE(b.starts_with(game_.definitions.PageHeader + "<font style='font-size:16;color:red'>江 湖 物 品 列 表</font>"
                                                             "<table border=1><tr align=middle bgcolor=#DDDDFF><td>ID<td>类型"))
        << c.query;
    EXPECT_TRUE(b.ends_with(c.navigation) || Says(page, c.navigation)) << c.query << ": " << WireToUtf8(b);
    size_t rows = 0;
    // The closing bracket in the search text matters: the heading row opens with the same tag but
    // goes on with bgcolor, so only data rows are counted. Stepping pos on by one keeps the search
    // from finding the same row again.
    for (size_t pos = 0; (pos = b.find("<tr align=middle>", pos)) != std::string::npos; ++pos) ++rows;
    EXPECT_EQ(rows, static_cast<size_t>(c.rows)) << c.query;
    // The page past the end has no first row, so its null first_id must not reach the string built
    // below.
    if (c.first_id) {
      // The cell tag after the ID keeps a longer number from matching. The search looks anywhere
      // on the page, so together with the row count it shows which slice of the list was taken.
      EXPECT_TRUE(Says(page, std::string("<tr align=middle><td>") + c.first_id + "<td>药品")) << c.query;
    }
    EXPECT_EQ(b.find(game_.definitions.PageFooter), std::string::npos) << c.query;  // the plain lists have none
  }
}

TEST_P(TableEditorsTest, EachListShowsItsCellsAndTheEditorLink) {
  Db().Execute("insert into W(ID,C1,C2,C4,N1,N2,N3,N4,N5,N6,N7,N8,N9,N10,N11) values(7,'兵器','<b>剑</b>','武士',1,2,3,4,5,6,7,8,9,10,11)");
  Db().Execute("insert into F(ID,C2,C3,C4,N1,N2,N3,N4) values(8,'太极','张三','以柔克刚',100,20,3,40)");
  Db().Execute("insert into Z(ID,C1,C2,C3,N1,N2) values(9,'白鹤亮翅','攻','上',5,60)");
  Db().Execute("insert into B(ID,C1,N1,N2,N3,N4) values(10,'老虎',500,60,30,4)");
  Db().Execute("insert into Y(ID,C3,C4,C5,C8,C9,N1,N2,N4,N5,N6,N8,C11,C12,D2) "
               "values(11,'李四','男','无','武当','弟子',1,2,4,5,6,8,'无','10.0.0.1',46370.923611111109)");
  struct Case {
    const char* page;
    const char* query;
    const char* title;
    const char* row;
  } cases[] = {
      {"WuPin.xsl", "", "江 湖 物 品 列 表",
       "<tr align=middle><td>7<td>兵器<td>&lt;b&gt;剑&lt;/b&gt;<td>武士<td>1<td>2<td>3<td>4<td>5<td>6<td>7<td>8<td>9<td>10<td>11"
       "<td><a href=/ShowWuPin.xsl?ID=7>详细</a></tr>"},
      {"WuGong.xsl", "", "江 湖 武 功 列 表",
       "<tr align=middle><td>8<td>太极<td>张三<td>以柔克刚<td>100<td>20<td>3<td>40<td><a href=/ShowWuGong.xsl?ID=8>详细</a></tr>"},
      {"ZhaoShi.xsl", "", "江 湖 比 武 招 式 列 表",
       "<tr align=middle><td>9<td>白鹤亮翅<td>攻<td>上<td>5<td>60<td><a href=/ShowZhaoShi.xsl?ID=9>详细</a></tr>"},
      {"Beast.xsl", "", "江 湖 动 物 列 表",
       "<tr align=middle><td>10<td>老虎<td>500<td>60<td>30<td>4<td><a href=/ShowBeast.xsl?ID=10>详细</a></tr>"},
      {"SkUser.xsl", "", "用 户 查 询 管 理",
       "<tr align=middle><td>11<td>李四<td>男<td>无<td>武当<td>弟子<td>1<td>2<td>4<td>5<td>6<td>8<td>无<td>10.0.0.1"
       "<td>2026-12-14 22:10<td><a href=/ShowUser.xsl?ID=11>详细</a></tr>"},
  };
  for (const auto& c : cases) {
    auto page = Page(c.page, c.query);
    EXPECT_TRUE(Says(page, std::string("<font style='font-size:16;color:red'>") + c.title + "</font>")) << c.page;
    EXPECT_TRUE(Says(page, c.row)) << c.page << ": " << WireToUtf8(page.body);
    EXPECT_TRUE(Says(page, "第1页/共1页 1条记录")) << c.page;
  }
}

TEST_P(TableEditorsTest, TheCharacterSearchTakesTheOperatorsConditionByPostAndRepeatsItInItsPager) {
  for (int i = 1; i <= 20; ++i) Db().Execute("insert into Y(C3,C11) values(?,?)", {"人" + std::to_string(i), i % 2 ? "死" : "无"});
  auto query = [&](const std::string& tj, const std::string& page = "") {
    return AdminPost("SkUser.xsl", "TJ=" + UrlComponent(tj) + page + TokenField(), cookies_);
  };
  auto dead = query("C11='死'");
  EXPECT_TRUE(Says(dead, "第1页/共1页 10条记录")) << WireToUtf8(dead.body);
  EXPECT_FALSE(Says(dead, "<td>人2<td>"));
  EXPECT_TRUE(dead.body.ends_with(game_.definitions.PageFooter));
  auto all = query("ID>0");
  EXPECT_TRUE(Says(all, "<input type=hidden name=TJ value='ID&gt;0'>")) << WireToUtf8(all.body);
  EXPECT_TRUE(Says(all, "<button type=submit name=page value=2>下一页</button>"));
  EXPECT_TRUE(Says(query("ID>0", "&page=2"), "第2页/共2页 20条记录"));
  auto quoted = query("C3<>'\"x'");
  EXPECT_FALSE(Says(quoted, "\"x'"));  // the condition in the forms is escaped
  EXPECT_TRUE(Says(query("no such column=1"), "调用用户查询程序时出错。"));
  EXPECT_TRUE(Says(query(""), "第1页/共2页 20条记录"));  // no condition: everybody
  EXPECT_TRUE(Says(Page("SkUser.xsl", ""), "第1页/共2页 20条记录"));  // the plain list by GET
}

TEST_P(TableEditorsTest, AConditionGoesOnlyByPostWithTheFormTokenAndIsAudited) {
  AddCharacter("张三");
  std::string tj = "TJ=" + UrlComponent("C3='张三'");
  auto by_get = Page("SkUser.xsl", tj);
  EXPECT_TRUE(Says(by_get, "按条件查询用户，请用用户查询页上的表单提交。")) << WireToUtf8(by_get.body);
  EXPECT_FALSE(Says(by_get, "<td>张三<td>"));
  EXPECT_TRUE(Says(AdminPost("SkUser.xsl", tj, cookies_), kStaleFormText));
  auto by_post = AdminPost("SkUser.xsl", tj + TokenField(), cookies_);
  EXPECT_TRUE(Says(by_post, "<td>张三<td>")) << WireToUtf8(by_post.body);
  EXPECT_TRUE(Says(by_post, "第1页/共1页 1条记录"));
  EXPECT_EQ(AuditKinds(), (std::vector<std::string>{"login|ok", "query|refused", "form|refused", "query|ok"}));
  EXPECT_EQ(Db().Query("select Detail from admin_audit where Kind='query' and Outcome='ok'").Text("Detail"), "C3='张三'");
  // The query forms of the page carry the token.
  EXPECT_TRUE(Says(Page("SkUser.xsl", ""), "<form method=Post action='/SkUser.xsl'>" + FormTokenInput(session_) + "条件 "));
}

TEST_P(TableEditorsTest, EachEditorShowsItsFieldsInPairs) {
  Db().Execute("insert into W(ID,C1,C2,N2,N12) values(5,'兵器','It''s <sword>',300,12)");
  Db().Execute("insert into F(ID,C2,N4) values(6,'太极',40)");
  Db().Execute("insert into Z(ID,C1,C4,N2) values(7,'白鹤亮翅','成功',60)");
  Db().Execute("insert into B(ID,C1,N4) values(8,'老虎',4)");
  Db().Execute("insert into Y(ID,C3,N6) values(9,'李四',123)");
  auto edit = [](const char* column, const char* value) {
    return std::string("<input name=") + column + " value='" + value + "' onchange='M(this.name,this.value);'>";
  };
  struct Case {
    const char* page;
    int id;
    const char* table;
    const char* title;
    std::string fields;
  } cases[] = {
      {"ShowWuPin.xsl", 5, "W", "江 湖 物 品 管 理",
       "<tr><td>ID号：<td><input name=ID value='5' readonly><td>类型：<td>" + edit("C1", "兵器") + "<tr><td>名称：<td>" +
           edit("C2", "It&#39;s &lt;sword&gt;")},
      {"ShowWuGong.xsl", 6, "F", "江 湖 武 功 管 理",
       "<td>所需修行：<td>" + edit("N4", "40") + "<tr><td>始创时间：<td><input name=D1 value='"},
      {"ShowZhaoShi.xsl", 7, "Z", "江 湖 比 武 招 式 管 理",
       "<tr><td>成功说明：<td>" + edit("C4", "成功") + "<td><td><tr><td>消耗体力：<td>" + edit("N1", "0") +
           "<td>杀伤力/化解力：<td>" + edit("N2", "60") + "</tr>"},
      {"ShowBeast.xsl", 8, "B", "江 湖 动 物 管 理", "<td>防御力：<td>" + edit("N3", "0") + "<td>肉干数：<td>" + edit("N4", "4") + "</tr>"},
      {"ShowUser.xsl", 9, "Y", "江 湖 用 户 管 理", "<td>银两：<td>" + edit("N6", "123")},
  };
  for (const auto& c : cases) {
    auto page = Page(c.page, "ID=" + std::to_string(c.id));
    std::string id = std::to_string(c.id);
    EXPECT_TRUE(page.body.starts_with(game_.definitions.PageHeader + "<font style='font-size:16;color:red'>" + c.title +
                                      "</font><hr><script language=javascript src=makesql.js></script>"
                                      "<script language=javascript>ID='" + id + "';Table='" + c.table + "';</script><table><tr>"))
        << c.page << ": " << WireToUtf8(page.body);
    EXPECT_TRUE(Says(page, c.fields)) << c.page << ": " << WireToUtf8(page.body);
    EXPECT_TRUE(Says(page, "</tr><form method=Post action='/SQLCMD.xsl'><tr><td colspan=4><hr>SQL命令 <input type=text "
                           "size=60 name=SQL> <input type=submit value='执行'>" +
                           std::string(c.table == std::string_view("Y") ? "" : " <input type=submit value='删除' onclick='return D();'>") +
                           FormTokenInput(session_) + "</td></tr></form></table>"))
        << c.page;
    EXPECT_TRUE(page.body.ends_with(game_.definitions.PageFooter)) << c.page;
  }
  // The martial art's eleven fields end with an empty pair cell.
  EXPECT_TRUE(Says(Page("ShowWuGong.xsl", "ID=6"), "<td>始创时间：<td><input name=D1 value='"));
  std::string art = Page("ShowWuGong.xsl", "ID=6").body;
  EXPECT_NE(art.find("onchange='M(this.name,this.value);'><td><td></tr><form"), std::string::npos);
}

TEST_P(TableEditorsTest, AnEditorForAMissingRecordAnswersTheBareText) {
  struct Case {
    const char* page;
    const char* text;
  } cases[] = {
      {"ShowWuPin.xsl", "没有查到合法的物品记录"}, {"ShowWuGong.xsl", "没有查到合法的武功记录"},
      {"ShowUser.xsl", "没有查到合法的用户记录"},  {"ShowZhaoShi.xsl", "没有查到合法的招式记录"},
      {"ShowBeast.xsl", "没有查到合法的招式记录"},
  };
  for (const auto& c : cases) {
    // The whole body is compared, so neither the page header nor an empty form may surround the
    // text.
    EXPECT_EQ(Page(c.page, "ID=99").body, c.text) << c.page;
    EXPECT_EQ(Page(c.page, "ID=x'+or+'1'%3D'1").body, c.text) << c.page;  // not a number: the default ID
  }
}

TEST_P(TableEditorsTest, TheCharacterEditorNeverShowsThePasswordOrTheProtectionAnswer) {
  // Both stored values contain the word argon2id, so the single search below covers the password
  // and the protection answer together.
  Db().Execute("insert into Y(ID,C1,C3,C15) values(3,'$argon2id$v=19$secret-hash','王五','$argon2id$v=19$answer-hash')");
  auto page = Page("ShowUser.xsl", "ID=3");
  EXPECT_FALSE(Says(page, "argon2id")) << WireToUtf8(page.body);
  // The two fields stay on the page but are empty, readonly and without the onchange handler that
  // the editable name has two lines further down.
  EXPECT_TRUE(Says(page, "<td>密码：<td><input name=C1 value='' readonly>"));
  EXPECT_TRUE(Says(page, "<td>保护信息：<td><input name=C15 value='' readonly>"));
  EXPECT_TRUE(Says(page, "<input name=C3 value='王五' onchange="));
}

TEST_P(TableEditorsTest, ASaveRunsTheEditorsStatementOnlyWithTheFormToken) {
  Db().Execute("insert into W(ID,C2,N2) values(5,'长剑',300)");
  // What makesql.js composes after the name and the price were changed.
  std::string sql = "SQL=" + UrlComponent("update W set C2='短剑',N2=250 where ID=5");
  auto refused = AdminPost("SQLCMD.xsl", sql, cookies_);
  EXPECT_TRUE(Says(refused, kStaleFormText));
  EXPECT_TRUE(Says(AdminPost("SQLCMD.xsl", sql + "&FormToken=" + std::string(32, 'a'), cookies_), kStaleFormText));
  EXPECT_EQ(Db().Query("select C2 from W where ID=5").Text("C2"), "长剑");
  auto saved = AdminPost("SQLCMD.xsl", sql + TokenField(), cookies_);
  EXPECT_TRUE(Says(saved, "操作成功"));
  auto row = Db().Query("select C2,N2 from W where ID=5");
  EXPECT_EQ(row.Text("C2"), "短剑");
  EXPECT_EQ(row.Int("N2"), 250);
  EXPECT_TRUE(Says(Page("ShowWuPin.xsl", "ID=5"), "value='短剑'"));
}

JADE_ADMIN_ENGINES(TableEditorsTest);

}  // namespace
}  // namespace jade::test
