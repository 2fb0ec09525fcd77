// The operators' everyday tools: day numbers shown and typed as dates (both ways, the date
// literal of their SQL, the editors and lists), new and deleted records through the editors,
// the audit page's filters, finding a character by name, resetting his password, and who is
// online with kick, ban and notice through the officers' own operations.
#include <optional>

#include "admin/admin_test_support.h"
#include "admin/character_tools.h"
#include "admin/online_pages.h"
#include "chat/chat_harness.h"
#include "pages/credentials.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/password_hash.h"

namespace jade::test {
namespace {

constexpr double k2026_12_14_2210 = 46370.0 + (22 * 60 + 10) / 1440.0;

TEST(DayNumberDates, ShownAsTheOperatorsReadThem) {
  struct Case {
    double day;
    const char* text;
  } cases[] = {
      {k2026_12_14_2210, "2026-12-14 22:10"}, {kTestNowDay, "2026-12-12 12:00"}, {2.0, "1900-01-01 00:00"},
      {46370.0 + 59.0 / 86400, "2026-12-14 00:00"},  // seconds are not shown
      {0, ""},                                          // never
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumberText(c.day), c.text) << c.day;
}

TEST(DayNumberDates, TypedBackIntoDayNumbers) {
  struct Case {
    const char* text;
    std::optional<double> day;
  } cases[] = {
      {"2026-12-14 22:10", k2026_12_14_2210},
      {" 2026-12-14 22:10 ", k2026_12_14_2210},
      {"2026-12-14", 46370.0},
      {"2026-1-5", 46027.0},
      {"2026-12-14 22:10:30", k2026_12_14_2210 + 30.0 / 86400},
      {"", 0.0},
      {"2026-02-30", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-14 24:00", std::nullopt},
      {"2026-12-14 22:60", std::nullopt},
      {"2026-12-14  22:10", std::nullopt},
      {"2026-12- 14", std::nullopt},
      {"+2026-12-14", std::nullopt},
      {"2026-12-14 22", std::nullopt},
      {"46370", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<double> day = DayNumberFromText(c.text);
    ASSERT_EQ(day.has_value(), c.day.has_value()) << c.text;
    if (day) {
      EXPECT_NEAR(*day, *c.day, 1e-9) << c.text;
    }
  }
  for (double day : {k2026_12_14_2210, kTestNowDay, 40000.25}) {
    EXPECT_NEAR(DayNumberFromText(DayNumberText(day)).value(), day, 1e-9) << day;
  }
}

class OperatorToolsTest : public LoggedInAdminTest {
 protected:
  PageAnswer Page(const std::string& page, const std::string& query) { return AdminGet(page, query, cookies_); }
  PageAnswer Act(const std::string& page, const std::string& form) { return AdminPost(page, form + TokenField(), cookies_); }
  PageAnswer RunSql(const std::string& sql) { return Act("SQLCMD.xsl", "SQL=" + UrlComponent(sql)); }
};

TEST_P(OperatorToolsTest, DatesAreShownAndTypedAsDatesInTheEditorsAndTheirSql) {
  Db().Execute("insert into F(ID,C2,D1) values(6,'太极',?)", {k2026_12_14_2210});
  EXPECT_TRUE(Says(Page("ShowWuGong.xsl", "ID=6"), "<input name=D1 value='2026-12-14 22:10' onchange="));
  // What makesql.js composes from a date typed into the field: the literal becomes the day number.
  EXPECT_TRUE(Says(RunSql("update F set D1=#2026-12-15 08:00# where ID=6"), "操作成功"));
  EXPECT_DOUBLE_EQ(Db().Query("select D1 from F where ID=6").Double("D1"), 46371.0 + 8.0 / 24);
  EXPECT_EQ(Db().Query("select count(*) from F where D1>#2026-12-15# and D1<#2026-12-16#").Int(size_t{0}), 1);
  // Inside quotes, and where it is no date, it stays as written.
  EXPECT_TRUE(Says(RunSql("update F set C4='#2026-12-15#' where ID=6"), "操作成功"));
  EXPECT_EQ(Db().Query("select C4 from F where ID=6").Text("C4"), "#2026-12-15#");
  EXPECT_FALSE(Says(RunSql("update F set D1=#soon# where ID=6"), "操作成功"));
  // The character list shows the last login.
  Db().Execute("insert into Y(ID,C3,D2) values(9,'李四',?)", {k2026_12_14_2210});
  EXPECT_TRUE(Says(Page("SkUser.xsl", ""), "<td>2026-12-14 22:10<td><a href=/ShowUser.xsl?ID=9>"));
}

TEST_P(OperatorToolsTest, TheGameDataEditorsOpenEmptyForANewRecordAndOfferToDeleteTheirs) {
  struct Case {
    const char* list;
    const char* editor;
    const char* table;
  } cases[] = {{"WuPin.xsl", "ShowWuPin.xsl", "W"}, {"WuGong.xsl", "ShowWuGong.xsl", "F"},
               {"ZhaoShi.xsl", "ShowZhaoShi.xsl", "Z"}, {"Beast.xsl", "ShowBeast.xsl", "B"}};
  const std::string kDelete = "<input type=submit value='删除' onclick='return D();'>";
  for (const auto& c : cases) {
    EXPECT_TRUE(Page(c.list, "").body.ends_with(std::string(" <a href=/") + c.editor + "?New=1>新增</a>")) << c.list;
    auto fresh = Page(c.editor, "New=1");
    EXPECT_TRUE(Says(fresh, std::string("<script language=javascript>ID='';Table='") + c.table + "';</script>")) << c.editor;
    EXPECT_TRUE(Says(fresh, "<input name=ID value='' readonly>")) << c.editor;
    EXPECT_FALSE(Says(fresh, kDelete)) << c.editor;
  }
  // What makesql.js composes in the empty editor, then in the record's after confirm().
  EXPECT_TRUE(Says(RunSql("insert into W(C2,N2) values('新剑',5)"), "操作成功"));
  int id = Db().Query("select ID from W where C2='新剑'").Int("ID");
  EXPECT_TRUE(Says(Page("ShowWuPin.xsl", "ID=" + std::to_string(id)), kDelete));
  EXPECT_TRUE(Says(RunSql("delete from W where ID=" + std::to_string(id)), "操作成功"));
  EXPECT_TRUE(Db().Query("select ID from W where C2='新剑'").Eof());
  // Characters come from registration: neither a new one nor a delete button here.
  Db().Execute("insert into Y(ID,C3) values(9,'李四')");
  EXPECT_EQ(Page("ShowUser.xsl", "New=1").body, "没有查到合法的用户记录");
  EXPECT_FALSE(Says(Page("ShowUser.xsl", "ID=9"), kDelete));
  EXPECT_FALSE(Says(Page("SkUser.xsl", ""), "新增"));
}

TEST_P(OperatorToolsTest, TheAuditPageShowsTheNewestFirstFilteredByOperatorKindAndDay) {
  Db().Execute("delete from admin_audit");
  struct Row {
    double at;
    int op;
    const char* kind;
    const char* detail;
  } rows[] = {{46369.5, 1, "sql", "first"},  {46370.25, 2, "kick", "second"}, {k2026_12_14_2210, 1, "kick", "third"},
              {46371.1, 1, "sql", "fourth"}};
  for (const auto& r : rows) {
    Db().Execute("insert into admin_audit(DoneAt,OperatorID,Address,Kind,Detail,Outcome) values(?,?,'127.0.0.1',?,?,'ok')",
                 {r.at, r.op, r.kind, r.detail});
  }
  struct Case {
    std::string query;
    const char* count;
    const char* first;  // the newest row shown; nullptr: none
  } cases[] = {
      {"", "4条记录", "fourth"},
      {"Op=1", "3条记录", "fourth"},
      {"Kind=kick", "2条记录", "third"},
      {"Op=2&Kind=kick", "1条记录", "second"},
      {"Day=2026-12-14", "2条记录", "third"},
      {"Day=2026-12-14&Op=1", "1条记录", "third"},
      {"Day=2026-12-16", "0条记录", nullptr},
  };
  for (const auto& c : cases) {
    auto page = Page("Audit.xsl", c.query);
    EXPECT_TRUE(Says(page, c.count)) << c.query << ": " << WireToUtf8(page.body);
    if (!c.first) continue;
    size_t first = page.body.find("<tr align=middle><td>");
    ASSERT_NE(first, std::string::npos) << c.query;
    EXPECT_EQ(page.body.find(c.first), page.body.find(c.first, first)) << c.query;
    EXPECT_LT(page.body.find(c.first, first), page.body.find("<tr align=middle><td>", first + 1)) << c.query;
  }
  EXPECT_TRUE(Says(Page("Audit.xsl", "Kind=kick"),
                   "<tr align=middle><td>2026-12-14 22:10<td>1<td>127.0.0.1<td>kick<td align=left>third<td>ok</tr>"));
  EXPECT_TRUE(Says(Page("Audit.xsl", "Day=soon"), "日期的格式是 2026-12-14。"));
  EXPECT_EQ(AdminGet("Audit.xsl", "").body, kNotLoggedInText);
}

TEST_P(OperatorToolsTest, FindingACharacterByNameListsTheNameAndThoseItBegins) {
  int zhang = AddCharacter("张三");
  AddCharacter("张三丰");
  AddCharacter("李四");
  AddCharacter("a_b");
  struct Case {
    std::string name;
    const char* count;
  } cases[] = {{"张三", "2条记录"}, {"张三丰", "1条记录"}, {"李", "1条记录"}, {"王", "0条记录"},
               {"%", "0条记录"},    {"a_", "1条记录"},    {"a%", "0条记录"}};
  for (const auto& c : cases) {
    auto page = Page("FindUser.xsl", "Name=" + UrlComponent(c.name));
    EXPECT_TRUE(Says(page, c.count)) << c.name << ": " << WireToUtf8(page.body);
  }
  auto found = Page("FindUser.xsl", "Name=" + UrlComponent("张三"));
  EXPECT_TRUE(Says(found, "<tr align=middle><td>" + std::to_string(zhang) + "<td>张三<td>"));
  EXPECT_TRUE(Says(found, "<a href=/ShowUser.xsl?ID=" + std::to_string(zhang) + ">详细</a>"));
  EXPECT_TRUE(Says(found, "name=Name size=20 value='张三'"));
  auto empty = Page("FindUser.xsl", "");
  EXPECT_TRUE(Says(empty, "<form method=get action='/FindUser.xsl'>"));
  EXPECT_FALSE(Says(empty, "条记录"));
}

TEST_P(OperatorToolsTest, AResetPasswordIsStoredAsTheGamesHashAndAudited) {
  int id = 0;
  RegisterAndLogin("王五", "old-pw", &id);
  auto logs_in = [&](const std::string& pwd) {
    return Post("Login.xsl", "ID=" + std::to_string(id) + "&Name=" + UrlComponent("王五") + "&Pwd=" + pwd + "&Style=1")
               .body == "<script>this.location.href='/main1.htm'</script>";
  };
  std::string form = ResetPasswordForm(session_, id);
  EXPECT_TRUE(Says(Page("ShowUser.xsl", "ID=" + std::to_string(id)), form));
  std::string reset = "ID=" + std::to_string(id) + "&NewPwd=new-pw&NewPwd2=new-pw";
  EXPECT_TRUE(Says(AdminPost("ResetPwd.xsl", reset, cookies_), kStaleFormText));  // without the form token
  EXPECT_TRUE(Says(Act("ResetPwd.xsl", reset), "密码已重设。"));
  std::string stored = Db().Query("select C1 from Y where ID=?", {id}).Text("C1");
  EXPECT_TRUE(IsPasswordHash(stored)) << stored;
  EXPECT_FALSE(logs_in("old-pw"));
  EXPECT_TRUE(logs_in("new-pw"));
  EXPECT_EQ(Db().Query("select Kind,Outcome,Detail from admin_audit order by ID desc").Text("Detail"),
            "Y:" + std::to_string(id) + " 王五");
  EXPECT_EQ(AuditKinds().back(), "userpwd|ok");

  struct Case {
    std::string form;
    const char* text;
  } refusals[] = {
      {"ID=" + std::to_string(id) + "&NewPwd=a&NewPwd2=b", "两次输入的新密码不一样。"},
      {"ID=" + std::to_string(id) + "&NewPwd=&NewPwd2=", "新密码不能为空。"},
      {"ID=999&NewPwd=a&NewPwd2=a", "没有查到合法的用户记录"},
  };
  for (const auto& c : refusals) {
    EXPECT_TRUE(Says(Act("ResetPwd.xsl", c.form), c.text)) << c.form;
    EXPECT_EQ(AuditKinds().back(), "userpwd|refused") << c.form;
  }
  Db().Execute("update Y set C1='KillMe' where ID=?", {id});  // the account has ended
  EXPECT_TRUE(Says(Act("ResetPwd.xsl", reset), "该用户已不能登录，不能重设密码。"));
  EXPECT_EQ(Db().Query("select C1 from Y where ID=?", {id}).Text("C1"), "KillMe");
}

JADE_ADMIN_ENGINES(OperatorToolsTest);

// Who is online, and the operators' kick, ban and notice in running rooms.
class OnlineToolsTest : public ::testing::Test {
 protected:
  OnlineToolsTest() : session_(OperatorSession::Open(1, "127.0.0.1", server_.clock.NowSeconds())) {}

  PageAnswer Run(HttpMethod method, const std::string& path, const std::string& form) {
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.peer_address = "127.0.0.1";
    r.cookies = " " + std::string(kAdminCookie) + "=" + session_.token + ";";
    (method == HttpMethod::kGet ? r.params : r.body) = "&" + form + "&" + kFormTokenField + "=" + session_.form_token + "&";
    std::optional<PageAnswer> answer;
    EXPECT_TRUE(RunAdminPage(server_.game, {session_, quiz_, sql_}, r, [&](PageAnswer a) { answer = std::move(a); }));
    server_.Pump();
    return answer.value_or(PageAnswer("<no answer>"));
  }
  std::string Act(const std::string& form) { return Run(HttpMethod::kPost, "OnlineAct.xsl", form).body; }
  std::string LastAudit() {
    auto row = server_.game.Db().Query("select Kind,Outcome from admin_audit order by ID desc LIMIT 1");
    return row.Text("Kind") + "|" + row.Text("Outcome");
  }

  ChatServer server_;
  OperatorSession session_;
  AutoQuiz quiz_{server_.game};
  OperatorSql sql_{server_.game};
};

TEST_F(OnlineToolsTest, TheOperatorKicksBansAndAnnouncesAsTheOfficersDo) {
  Browser target(server_), watcher(server_), elsewhere(server_);
  target.Watch("张三", 1);
  watcher.Watch("李四", 1);
  elsewhere.Watch("王五", 2);

  auto online = Run(HttpMethod::kGet, "Online.xsl", "");
  EXPECT_TRUE(Says(online, "<td>张三<td>" + std::to_string(target.Id()))) << WireToUtf8(online.body);
  EXPECT_TRUE(Says(online, "<td>王五<td>"));
  EXPECT_TRUE(Says(online, "<input type=hidden name=Room value='2'><input type=hidden name=Name value='王五'>"));
  // The robber is the game's own: not listed, not counted.
  Browser robber(server_);
  robber.Watch("山贼", 2);
  server_.RoomAt(2).Slot(*server_.RoomAt(2).FindSlotByName("山贼")).IsRobber = true;
  online = Run(HttpMethod::kGet, "Online.xsl", "");
  EXPECT_FALSE(Says(online, "<td>山贼<td>"));
  EXPECT_TRUE(Says(online, "（1人）</h3>")) << WireToUtf8(online.body);

  std::string kick = "but=" + UrlComponent("踢出") + "&Room=1&Name=" + UrlComponent("张三") + "&Why=" + UrlComponent("刷屏");
  EXPECT_TRUE(Says(PageAnswer(Act(kick)), "张三已被踢出"));
  EXPECT_FALSE(server_.InRoom("张三", 1));
  std::string seen = watcher.Stream();
  EXPECT_TRUE(Has(seen, "parent.ShowSay('Red','踢出','站长','','张三','<b>%2因刷屏被%1赶出了聊天室。</b>")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, "parent.DelUser("));
  EXPECT_EQ(LastAudit(), "kick|ok");
  EXPECT_TRUE(Says(PageAnswer(Act(kick)), "张三不在线，无法踢出操作。"));
  EXPECT_EQ(LastAudit(), "kick|refused");

  std::string address = server_.RoomAt(2).Slot(elsewhere.SlotIndex()).Address;
  EXPECT_FALSE(server_.game.access.IsBanned(address));
  EXPECT_TRUE(Says(PageAnswer(Act("but=" + UrlComponent("封IP") + "&Room=2&Name=" + UrlComponent("王五"))), address));
  EXPECT_TRUE(server_.game.access.IsBanned(address));
  EXPECT_EQ(LastAudit(), "ban|ok");

  EXPECT_TRUE(Says(PageAnswer(Act("but=" + UrlComponent("通告") + "&Text=" + UrlComponent("今晚维护"))), "通告已发到所有聊天室。"));
  EXPECT_EQ(server_.game.settings.Message, "今晚维护");
  for (Browser* b : {&watcher, &elsewhere}) {
    std::string lines = b->Stream();
    EXPECT_TRUE(Has(lines, "<B>今晚维护</B>")) << WireToUtf8(lines);
  }
  EXPECT_EQ(LastAudit(), "notice|ok");
}

// The operators' port of another process kicks a visitor of a room served here: the event
// it sends is done by the process of the room and by no other.
TEST_F(OnlineToolsTest, AKickFromAnotherProcessIsDoneWhereTheRoomIsServed) {
  SubscribeOperatorKicks(server_.game);
  Browser target(server_), watcher(server_), elsewhere(server_);
  target.Watch("张三", 1);
  watcher.Watch("李四", 1);
  elsewhere.Watch("王五", 2);
  server_.game.served.every_room = false;
  server_.game.served.rooms = {1};  // room 2 is another process's now
  SiteBus& bus = server_.game.Bus();
  bus.Deliver("admin:1/1", "operator kick", "2\n王五\n刷屏");     // not this process's room
  bus.Deliver("admin:1/1", "operator kick", "1\n赵六\n刷屏");     // nobody of that name
  bus.Deliver("admin:1/1", "operator kick", "1\n张三");             // no reason: no event of ours
  bus.Deliver(bus.Sender(), "operator kick", "1\n张三\n自己的");  // its own: done when it was sent
  server_.Pump();
  EXPECT_TRUE(server_.InRoom("张三", 1));
  EXPECT_TRUE(server_.InRoom("王五", 2));
  bus.Deliver("admin:1/1", "operator kick", "1\n张三\n刷屏");
  server_.Pump();
  EXPECT_FALSE(server_.InRoom("张三", 1));
  EXPECT_TRUE(server_.InRoom("王五", 2));
  std::string seen = watcher.Stream();
  EXPECT_TRUE(Has(seen, "parent.ShowSay('Red','踢出','站长','','张三','<b>%2因刷屏被%1赶出了聊天室。</b>")) << WireToUtf8(seen);
  EXPECT_FALSE(Has(seen, "自己的"));
}

}  // namespace
}  // namespace jade::test
