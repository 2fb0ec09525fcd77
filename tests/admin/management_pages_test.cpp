// The sects' and the net bars' pages: the lists (values escaped, each form with the
// session's form token), each action of ManageMenPai.xsl and SetNetBar.xsl with its
// statements and text, the net-bar password hashed as the game's net-bar login checks it
// (an unchanged stored value kept, a plain legacy value accepted once), the refusals
// without the session or its form token, and the audit rows.
#include "admin/admin_test_support.h"
#include "pages/credentials.h"
#include "pages/list_page.h"
#include "platform/encoding.h"

namespace jade::test {
namespace {

// LoggedInAdminTest has already logged operator 1 in, so each audit list in these tests begins
// with a login row.
class ManagementPagesTest : public LoggedInAdminTest {
 protected:
  // Sends a form with both proofs a state change needs, the cookie and the form token. Tests of
  // the refusals call AdminPost directly to leave one of them out.
  PageAnswer Act(const std::string& page, const std::string& form) {
    return AdminPost(page, form + TokenField(), cookies_);
  }
  // Builds the complete message page, so tests compare whole bodies and not just a phrase inside
  // them.
  std::string Said(const std::string& text) { return BuildMessagePage(game_.settings, "J", "提示", text); }
  // The column name is joined into the statement because a placeholder can stand only for a value;
  // the result is then read by position.
  std::string SectText(int id, const std::string& column) {
    return Db().Query("select " + column + " from P where ID=?", {id}).Text(size_t{0});
  }
  std::string CharacterText(const std::string& name, const std::string& column) {
    return Db().Query("select " + column + " from Y where C3=?", {name}).Text(size_t{0});
  }
  // Goes through Post to the game's own NetBar.xsl, not the administration page of the same name,
  // so it shows whether a player-side login accepts what the operator stored. The password is sent
  // unencoded and must not contain form characters such as "&" or "+".
  std::string NetBarLogin(int id, const std::string& name, const std::string& password) {
    return Post("NetBar.xsl", "ID=" + std::to_string(id) + "&Name=" + UrlComponent(name) + "&Pwd=" + password).body;
  }
  std::string Stored(int id) { return Db().Query("select C1 from N where ID=?", {id}).Text(size_t{0}); }
};

TEST_P(ManagementPagesTest, TheSectListShowsEachSectAsAFormWithTheToken) {
  // The doubled quote is SQL escaping, so the stored leader is 张'三. The page must show that quote
  // as &#39; and the tags in the name as &lt;b&gt;, or a sect name could break out of the value
  // attribute.
  Db().Execute("insert into P(ID,C1,C2,C5) values(4,'<b>武当</b>','张''三','正')");
  auto page = AdminGet("MenPai.xsl", "", cookies_);
  EXPECT_TRUE(page.body.starts_with("<html><head><meta http-equiv='content-type' content='text/html; charset=gb2312'>"
                                    "<title>IP管理</title>"));
  EXPECT_TRUE(Says(page, "<h1><font color='0099FF'>【门派管理】</font></h1>"));
  EXPECT_TRUE(Says(page, "<form method=Post action='/ManageMenPai.xsl'>" + FormTokenInput(session_) +
                             "<input type=hidden name=id value='4'><tr align=middle><td><input type=text size=10 name=mp "
                             "value='&lt;b&gt;武当&lt;/b&gt;'><td><input type=text size=10 name=zx value='正'><td>"
                             "<input type=text size=10 name=zm value='张&#39;三'>"))
      << WireToUtf8(page.body);
  EXPECT_TRUE(Says(page, "正邪：<select name=zx size=1><option>正<option>邪</select>\r\n"));
  EXPECT_TRUE(page.body.ends_with("</td></tr></table>" + game_.definitions.PageFooter));
  EXPECT_EQ(AdminGet("MenPai.xsl").body, kNotLoggedInText);  // the list needs the session
}

// The cases share one database and run in order, each starting from what the one before left. 李四
// becomes leader in the first, keeps that identity while sect 1 loses its leader in the third and
// fourth, is demoted to 弟子 by the dismissal, and leads 峨眉 after the add. Reordering the table
// changes the expected values.
TEST_P(ManagementPagesTest, EachSectActionRunsItsStatements) {
  Db().Execute("insert into P(C1,C2,C3,C5) values('武当','张三','0','正')");  // the first, ID 1, on either engine
  AddCharacter("张三", "C8='武当',C9='掌门'");
  AddCharacter("李四", "C8='',C9='弟子'");
  struct Case {
    const char* form;
    const char* text;
    const char* leader;      // P.C2 of sect 1 afterwards
    const char* li_si_sect;  // Y.C8 and C9 of 李四 afterwards
    const char* li_si_identity;
  } cases[] = {
      {"but=更改&id=1&mp=武当派&zx=正&zm=李四", "你成功了修改了一个门派。", "李四", "武当派", "掌门"},
      {"but=检测&id=1&zm=李四", "检测门派成功。", "李四", "武当派", "掌门"},  // still a leader identity
      {"but=检测&id=1&zm=无此人", "检测门派成功。", "无", "武当派", "掌门"},
      {"but=更改&id=1&mp=武当派&zx=邪&zm=", "你成功了修改了一个门派。", "", "武当派", "掌门"},
      {"but=辞退&id=1&zm=李四", "辞退掌门功能。", "无", "武当派", "弟子"},
      {"but=添加&id=0&mp=峨眉&zx=正&zm=李四", "你成功了增加了一个门派。", "无", "峨眉", "掌门"},
      {"but=删除&id=1", "你成功地删除了一个门派。", nullptr, "峨眉", "掌门"},
  };
  for (const auto& c : cases) {
    std::string form = c.form;
    std::string encoded;
    // Only the values are encoded, since encoding the whole text would also hide the "&" and "="
    // that separate fields. The bound is <= so that the last field is taken: for "id=1&zm=", size
    // 8, the first pass takes "id=1" and sets at to 5, the second takes "zm=" and sets at to 9,
    // which ends the loop.
    for (size_t at = 0; at <= form.size();) {  // the Chinese values percent-encoded as a browser sends them
      size_t amp = std::min(form.find('&', at), form.size());
      std::string field = form.substr(at, amp - at);
      size_t eq = field.find('=');
      encoded += (encoded.empty() ? "" : "&") + field.substr(0, eq + 1) + UrlComponent(field.substr(eq + 1));
      at = amp + 1;
    }
    EXPECT_EQ(Act("ManageMenPai.xsl", encoded).body, Said(c.text)) << c.form;
    // A null leader marks the case after which sect 1 must be gone.
    if (c.leader) {
      EXPECT_EQ(SectText(1, "C2"), c.leader) << c.form;
    } else {
      EXPECT_TRUE(Db().Query("select ID from P where ID=1").Eof());
    }
    EXPECT_EQ(CharacterText("李四", "C8"), c.li_si_sect) << c.form;
    EXPECT_EQ(CharacterText("李四", "C9"), c.li_si_identity) << c.form;
  }
  EXPECT_EQ(CharacterText("张三", "C9"), "掌门");  // a leader before is not demoted
  auto added = Db().Query("select C1,C2,C3,C5 from P where C1=?", {std::string("峨眉")});
  // The form has no field for C3, so this value is set by the add action itself.
  EXPECT_EQ(added.Text("C3"), "全");
  EXPECT_EQ(added.Text("C5"), "正");
  std::vector<std::string> kinds = AuditKinds();
  ASSERT_EQ(kinds.size(), 8u);  // the login, then one row per action
  // Starts at 1 to pass over the login row.
  for (size_t i = 1; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], "sect|ok");
}

TEST_P(ManagementPagesTest, NothingChangesWithoutTheSessionOrItsFormToken) {
  Db().Execute("insert into P(ID,C1) values(1,'武当')");
  Db().Execute("insert into N(ID,C1,C2,N1) values(1,'x','网吧',30)");
  struct Case {
    const char* page;
    const char* form;
  } cases[] = {
      {"ManageMenPai.xsl", "but=%C9%BE%B3%FD&id=1"},  // 删除
      {"SetNetBar.xsl", "but=%C9%BE%B3%FD&ID=1"},
  };
  // Each page gets three requests: a valid form token without the cookie, the cookie without a
  // token, and the cookie with a wrong token. The first is answered as a missing session, the
  // other two as a stale form.
  for (const auto& c : cases) {
    EXPECT_EQ(AdminPost(c.page, std::string(c.form) + TokenField()).body, kWrongSessionText) << c.page;
    EXPECT_TRUE(Says(AdminPost(c.page, c.form, cookies_), kStaleFormText)) << c.page;
    EXPECT_TRUE(Says(AdminPost(c.page, std::string(c.form) + "&FormToken=guess", cookies_), kStaleFormText)) << c.page;
  }
  // Both rows were the target of a delete, so a count of 1 shows that no refused request reached
  // its statement.
  EXPECT_EQ(Db().Query("select count(*) from P").Int(size_t{0}), 1);
  EXPECT_EQ(Db().Query("select count(*) from N").Int(size_t{0}), 1);
  EXPECT_EQ(AdminGet("NetBar.xsl").body, kNotLoggedInText);
  EXPECT_EQ(AdminGet("LoadINI.xsl", "A=0").body, kNotLoggedInText);
  // LoadINI.xsl is a GET but changes the running settings, so it asks for the form token like a
  // POST.
  EXPECT_TRUE(Says(AdminGet("LoadINI.xsl", "A=0", cookies_), kStaleFormText));
}

TEST_P(ManagementPagesTest, ATypedNetBarPasswordIsHashedAndTheGamesLoginTakesIt) {
  EXPECT_EQ(Act("SetNetBar.xsl", "but=%CC%ED%BC%D3&id=0&C1=bar-one&C2=" + UrlComponent("星光网吧") + "&N1=30").body,
            Said("你成功了增加了一个网吧。"));  // 添加
  int id = Db().Query("select Max(ID) from N").Int(size_t{0});
  std::string hash = Stored(id);
  EXPECT_TRUE(IsPasswordHash(hash)) << hash;
  auto row = Db().Query("select C2,N1,D1 from N where ID=?", {id});
  EXPECT_EQ(row.Text("C2"), "星光网吧");
  EXPECT_EQ(row.Int("N1"), 30);
  EXPECT_DOUBLE_EQ(row.Double("D1"), kTestNowDay);
  EXPECT_NE(NetBarLogin(id, "星光网吧", "bar-one").find("登录成功"), std::string::npos);
  EXPECT_NE(NetBarLogin(id, "星光网吧", "wrong").find("登录失败"), std::string::npos);

  // The list shows the stored value; posted back unchanged (or left empty) it stays.
  auto list = AdminGet("NetBar.xsl", "", cookies_);
  EXPECT_TRUE(Says(list, "<input type=text size=10 name=C1 value='" + HtmlText(hash) + "'>")) << WireToUtf8(list.body);
  EXPECT_TRUE(Says(list, "<td><input type=text size=15 name=D1 value='2026-12-12 12:00'>"));
  std::string change = "but=%B8%FC%B8%C4&ID=" + std::to_string(id) + "&C2=" + UrlComponent("新网吧") + "&N1=60";
  hash = Stored(id);  // the login may not rehash a hash, but read it again anyway
  EXPECT_EQ(Act("SetNetBar.xsl", change + "&D1=" + UrlComponent("2025-12-09") + "&C1=" + UrlComponent(hash)).body, Said("你成功了修改了一个网吧。"));
  EXPECT_EQ(Stored(id), hash);
  EXPECT_EQ(Act("SetNetBar.xsl", change + "&D1=" + UrlComponent("2025-12-09") + "&C1=").body, Said("你成功了修改了一个网吧。"));
  EXPECT_EQ(Stored(id), hash);
  row = Db().Query("select C2,N1,D1 from N where ID=?", {id});
  EXPECT_EQ(row.Text("C2"), "新网吧");
  EXPECT_EQ(row.Int("N1"), 60);
  EXPECT_DOUBLE_EQ(row.Double("D1"), 46000);  // 2025-12-09

  // A new password replaces it.
  EXPECT_EQ(Act("SetNetBar.xsl", change + "&D1=" + UrlComponent("2026-12-12 00:00") + "&C1=bar-two").body, Said("你成功了修改了一个网吧。"));
  EXPECT_NE(Stored(id), hash);
  EXPECT_TRUE(IsPasswordHash(Stored(id)));
  EXPECT_NE(NetBarLogin(id, "新网吧", "bar-two").find("登录成功"), std::string::npos);
  EXPECT_NE(NetBarLogin(id, "新网吧", "bar-one").find("登录失败"), std::string::npos);
}

TEST_P(ManagementPagesTest, APlainLegacyNetBarPasswordIsAcceptedOnceAndHashed) {
  game_.settings.tick = true;
  Db().Execute("insert into N(ID,C1,C2,N1,D1) values(3,'plain-pw','旧网吧',30,?)", {kTestNowDay});
  EXPECT_NE(NetBarLogin(3, "旧网吧", "plain-pw").find("登录成功"), std::string::npos);
  EXPECT_TRUE(IsPasswordHash(Stored(3)));
  // The same password now has to pass against the hash that the first login wrote in place of the
  // plain text.
  EXPECT_NE(NetBarLogin(3, "旧网吧", "plain-pw").find("登录成功"), std::string::npos);
}

TEST_P(ManagementPagesTest, OtherNetBarActionsAndRefusals) {
  Db().Execute("insert into N(ID,C1,C2,N1) values(5,'x','网吧',30)");
  struct Case {
    std::string form;
    const char* text;
    const char* audit;
  } cases[] = {
      {"but=" + UrlComponent("检测") + "&ID=5", "因未知原因，操作失败。", "netbar|refused"},
      {"but=" + UrlComponent("添加") + "&C1=&C2=a&N1=3", "网吧密码不能为空。", "netbar|refused"},
      {"but=" + UrlComponent("更改") + "&ID=5&C1=x&C2=a&D1=soon&N1=3", "开通时间不是日期，例如 2026-12-14 22:10。", "netbar|refused"},
      {"but=" + UrlComponent("删除") + "&ID=5", "你成功地删除了一个网吧。", "netbar|ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Act("SetNetBar.xsl", c.form).body, Said(c.text)) << c.form;
    EXPECT_EQ(AuditKinds().back(), c.audit) << c.form;
  }
  EXPECT_TRUE(Db().Query("select ID from N").Eof());
}

JADE_ADMIN_ENGINES(ManagementPagesTest);

}  // namespace
}  // namespace jade::test
