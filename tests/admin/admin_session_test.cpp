// Who may use the administration port: the address rule, the login, the one operator
// session (bound to its address, replaced by the next login, ended by a logout), the
// password change, the form token of state-changing requests and the audit rows.
#include "admin/admin_test_support.h"
#include "admin/operator_session.h"
#include "pages/credentials.h"
#include "platform/password_hash.h"

namespace jade::test {
namespace {

TEST(AdminAdmission, NetworkPrefixesAndTheLoopbackDefault) {
  struct Case {
    const char* enabled_ip;
    const char* peer;
    bool admitted;
  } cases[] = {
      {"", "127.0.0.1", true},       {"", "127.5.6.7", true},          {"", "::1", true},
      {"", "10.1.2.3", false},       {"", "192.168.0.7", false},       {"192.168.0.*", "192.168.0.7", true},
      {"192.168.0.*", "192.168.1.7", false}, {"192.168.0.7", "192.168.0.7", false},  // no "*": nobody
      {"10.0.0.*;192.168.0.*", "192.168.0.9", true}, {"10.0.0.*;192.168.0.*", "10.0.0.1", true},
      {"192.168.0.*", "127.0.0.1", false},  // a set value is the whole list
      {"0.0.*", "10.0.0.1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAdmittedAddress(c.enabled_ip, c.peer), c.admitted) << c.enabled_ip << " " << c.peer;
  }
}

class AdminSessionTest : public AdminTest {};

// The cookie is compared twice, once through SessionCookie and once spelled out, so that losing
// HttpOnly or SameSite inside the helper still fails here.
TEST_P(AdminSessionTest, LoginSetsARandomHttpOnlyTokenAndRecordsTheAddress) {
  auto answer = AdminPost("Login.xsl", std::string("ID=1&Pwd=") + kPassword);
  EXPECT_EQ(answer.body, "<script>this.location.href='/admin.htm'</script>");
  EXPECT_EQ(answer.extra_headers, SessionCookie(session_.token));
  EXPECT_EQ(answer.extra_headers, "\r\nSet-Cookie: AdminToken=" + session_.token + "; path=/; SameSite=Strict; HttpOnly");
  EXPECT_EQ(answer.extra_headers.find(kPassword), std::string::npos);
  EXPECT_EQ(session_.token.size(), 32u);
  // The form token is written into page HTML while the cookie token is HttpOnly. If the two were
  // equal, any page source would give away the session.
  EXPECT_NE(session_.form_token, session_.token);
  auto row = Db().Query("select C2,C3,D2 from A where ID=1");
  EXPECT_EQ(row.Text("C3"), peer_);
  EXPECT_DOUBLE_EQ(row.Double("D2"), kTestNowDay);
  EXPECT_TRUE(IsPasswordHash(row.Text("C2")));
  // The cookie is sent back as a browser would return it, which proves that the header text and
  // the session check agree on its format.
  EXPECT_NE(AdminGet("WuPin.xsl", "", CookiesFrom(answer)).body, kNotLoggedInText);
}

// A zero and a non-numeric ID share one text, while an unknown but valid ID has its own. Every
// refusal must leave the answer without a cookie header.
TEST_P(AdminSessionTest, LoginRefusals) {
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {"ID=0&Pwd=x", "你未输入有效的ID号"},
      {"ID=abc&Pwd=x", "你未输入有效的ID号"},
      {"ID=1&Pwd=", "你未输入密码。"},
      {"ID=9&Pwd=x", "你的ID号不存在！"},
      {"ID=1&Pwd=wrong", "你的密码不对！"},
  };
  for (const auto& c : cases) {
    auto answer = AdminPost("Login.xsl", c.body);
    EXPECT_TRUE(Says(answer, c.text)) << c.body;
    EXPECT_TRUE(answer.extra_headers.empty()) << c.body;
  }
  // Checked once after all the cases, since a session opened by any of them would still be active
  // here.
  EXPECT_FALSE(session_.Active());
}

TEST_P(AdminSessionTest, ALegacyStoredPasswordIsAcceptedOnceAndReplacedByAHash) {
  // Overwrites the hash from SetUp with the older scrambled form of "old", so kPassword has to
  // fail on the next line.
  Db().Execute("update A set C2=? where ID=1", {ScramblePassword(true, game_.settings.Pwd_Max_Length, "old")});
  EXPECT_TRUE(Says(AdminPost("Login.xsl", std::string("ID=1&Pwd=") + kPassword), "你的密码不对！"));
  auto answer = AdminPost("", "ID=1&Pwd=old");  // the form may post to the root
  EXPECT_EQ(answer.body, "<script>this.location.href='/admin.htm'</script>");
  std::string stored = Db().Query("select C2 from A where ID=1").Text("C2");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(VerifyPasswordHash(stored, "old"));
  // After the replacement the check runs against the hash, and a wrong password must still be
  // refused there.
  EXPECT_TRUE(Says(AdminPost("Login.xsl", "ID=1&Pwd=wrong"), "你的密码不对！"));
}

// A missing session is answered differently by method: a GET gets kNotLoggedInText, a POST gets
// kWrongSessionText. The first five requests run before any login, the rest after it.
TEST_P(AdminSessionTest, EveryPageButTheLoginNeedsTheSessionFromItsAddress) {
  EXPECT_EQ(AdminGet("WuPin.xsl").body, kNotLoggedInText);
  EXPECT_EQ(AdminGet("Logout.xsl").body, kNotLoggedInText);
  EXPECT_EQ(AdminGet("SQLCMD.xsl").body, kNotLoggedInText);
  EXPECT_EQ(AdminPost("SQLCMD.xsl", "SQL=delete+from+W").body, kWrongSessionText);
  EXPECT_EQ(AdminPost("ChangePwd.xsl", "OldPwd=a&NewPwd=b").body, kWrongSessionText);
  std::string cookies = LogIn();
  EXPECT_NE(AdminGet("WuPin.xsl", "", cookies).body, kNotLoggedInText);
  // The forged token has the real length, 31 zeros and a 1 making 32 characters, so it can only be
  // refused by its value.
  EXPECT_EQ(AdminGet("WuPin.xsl", "", " AdminToken=" + std::string(31, '0') + "1;").body, kNotLoggedInText);
  peer_ = "10.1.2.4";  // the same cookie from elsewhere
  EXPECT_EQ(AdminGet("WuPin.xsl", "", cookies).body, kNotLoggedInText);
  // The form token is the right one here, so the refusal comes from the address alone, and
  // kWrongSessionText shows that the session is checked before the form.
  EXPECT_EQ(AdminPost("SQLCMD.xsl", "SQL=delete+from+W" + TokenField(), cookies).body, kWrongSessionText);
}

TEST_P(AdminSessionTest, ASecondLoginReplacesTheFirstOperatorAndLogoutEndsTheSession) {
  std::string first = LogIn();
  std::string other_peer = "10.9.8.7";
  std::swap(peer_, other_peer);
  std::string second = LogIn();
  EXPECT_NE(first, second);
  EXPECT_NE(AdminGet("WuPin.xsl", "", second).body, kNotLoggedInText);
  std::swap(peer_, other_peer);
  EXPECT_EQ(AdminGet("WuPin.xsl", "", first).body, kNotLoggedInText);  // silently logged out
  EXPECT_EQ(AdminPost("Logout.xsl", TokenField(), first).body, kWrongSessionText);  // nor end the other's session

  std::swap(peer_, other_peer);
  // A GET only shows the form; the logout goes by post with the form token.
  EXPECT_TRUE(Says(AdminGet("Logout.xsl", "", second), "<form method=Post action='/Logout.xsl'>" + FormTokenInput(session_)));
  EXPECT_TRUE(Says(AdminPost("Logout.xsl", "", second), kStaleFormText));
  EXPECT_TRUE(session_.Active());
  auto out = AdminPost("Logout.xsl", TokenField(), second);
  EXPECT_EQ(out.body, "<script>parent.location.href='/'</script>");
  EXPECT_EQ(out.extra_headers, SessionCookie(""));
  EXPECT_FALSE(session_.Active());
  EXPECT_EQ(AdminGet("WuPin.xsl", "", second).body, kNotLoggedInText);
}

// The refusals come in the order the page checks them: form token, old password, empty new
// password. None of them may change the stored password, which the successful change proves by
// still using kPassword as the old one.
TEST_P(AdminSessionTest, PasswordChangeNeedsTheSessionItsFormTokenAndTheOldPassword) {
  std::string cookies = LogIn();
  auto form = AdminGet("ChangePwd.xsl", "", cookies);
  EXPECT_TRUE(Says(form, "name=FormToken value='" + session_.form_token + "'"));
  EXPECT_TRUE(Says(AdminPost("ChangePwd.xsl", "OldPwd=" + std::string(kPassword) + "&NewPwd=fresh", cookies),
                   kStaleFormText));
  EXPECT_TRUE(Says(AdminPost("ChangePwd.xsl", "OldPwd=wrong&NewPwd=fresh" + TokenField(), cookies), "输入的密码不对。"));
  // TokenField starts with "&", so NewPwd is sent as an empty field and not left out.
  EXPECT_TRUE(Says(AdminPost("ChangePwd.xsl", "OldPwd=" + std::string(kPassword) + "&NewPwd=" + TokenField(), cookies),
                   "你未输入密码。"));
  auto changed = AdminPost("ChangePwd.xsl", "OldPwd=" + std::string(kPassword) + "&NewPwd=fresh" + TokenField(), cookies);
  EXPECT_TRUE(Says(changed, "密码修改成功，请重新登录。"));
  EXPECT_NE(AdminGet("WuPin.xsl", "", cookies).body, kNotLoggedInText);  // the session goes on
  EXPECT_TRUE(Says(AdminPost("Login.xsl", std::string("ID=1&Pwd=") + kPassword), "你的密码不对！"));
  EXPECT_EQ(AdminPost("Login.xsl", "ID=1&Pwd=fresh").body, "<script>this.location.href='/admin.htm'</script>");
}

TEST_P(AdminSessionTest, EveryKindOfActionLeavesAnAuditRow) {
  AdminPost("Login.xsl", "ID=1&Pwd=wrong");
  std::string cookies = LogIn();
  AdminPost("SQLCMD.xsl", "SQL=update+W+set+N2%3D1" + TokenField(), cookies);
  AdminPost("SQLCMD.xsl", "SQL=update+W+set+N2%3D2+where+ID%3D1&Edit=Y%3A9" + TokenField(), cookies);  // the label is the server's
  AdminPost("SQLCMD.xsl", "SQL=update+nothing+set+N2%3D1" + TokenField(), cookies);
  AdminPost("ChangePwd.xsl", "OldPwd=" + std::string(kPassword) + "&NewPwd=fresh" + TokenField(), cookies);
  AdminPost("SQLCMD.xsl", "SQL=delete+from+W", cookies);  // without the form token
  AdminPost("Logout.xsl", TokenField(), cookies);
  auto kinds = AuditKinds();
  ASSERT_EQ(kinds.size(), 8u);
  EXPECT_EQ(kinds[0], "login|refused");
  EXPECT_EQ(kinds[1], "login|ok");
  EXPECT_EQ(kinds[2], "sql|ok");
  EXPECT_EQ(kinds[3], "edit|ok");
  EXPECT_TRUE(kinds[4].starts_with("sql|")) << kinds[4];
  EXPECT_NE(kinds[4], "sql|ok");  // the database's error
  EXPECT_EQ(kinds[5], "password|ok");
  EXPECT_EQ(kinds[6], "form|refused");
  EXPECT_EQ(kinds[7], "logout|ok");
  auto edit = Db().Query("select OperatorID,Address,Detail,DoneAt from admin_audit where Kind='edit'");
  EXPECT_EQ(edit.Int("OperatorID"), 1);
  EXPECT_EQ(edit.Text("Address"), peer_);
  EXPECT_EQ(edit.Text("Detail"), "W:1 update W set N2=2 where ID=1");
  EXPECT_DOUBLE_EQ(edit.Double("DoneAt"), kTestNowDay);
}

JADE_ADMIN_ENGINES(AdminSessionTest);

}  // namespace
}  // namespace jade::test
