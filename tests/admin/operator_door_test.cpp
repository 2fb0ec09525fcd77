// The door of the administration port: the game's login throttle on the operators' login,
// the host names the service answers to, the session's idle and absolute limits on the
// game's clock, and the audit rows of refusals and of character views.
#include "admin/admin_test_support.h"
#include "admin/operator_session.h"
#include "game/login_throttle.h"

namespace jade::test {
namespace {

TEST(AdminHosts, AdmittedAddressesLocalhostAndTheListedNamesOnly) {
  struct Case {
    const char* enabled_ip;
    const char* admin_hosts;
    const char* host;
    bool answered;
  } cases[] = {
      {"", "", "127.0.0.1:5060", true},
      {"", "", "127.0.0.1", true},
      {"", "", "[::1]:5060", true},
      {"", "", "localhost:5060", true},
      {"", "", "LocalHost", true},
      {"192.168.0.*", "", "192.168.0.5:5060", true},
      {"192.168.0.*", "", "192.168.1.5:5060", false},  // not an admitted address
      {"192.168.0.*", "10.1.3.5", "10.1.3.5:5060", true},  // unless listed
      {"", "ops.example.com", "ops.example.com:5060", true},
      {"", "a.example.com; Ops.Example.com ,b.example.com", "OPS.example.COM", true},
      {"", "ops.example.com", "rebind.evil.example", false},
      {"", "", "rebind.evil.example:5060", false},
      {"", "", "127.0.0.1.evil.example", false},
      {"", "ops.example.com", "ops.example.com.evil.example", false},
      {"", "", "", false},  // no Host at all
      {"", ";,", ":5060", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAdmittedHost(c.enabled_ip, c.admin_hosts, c.host), c.answered)
        << c.enabled_ip << " | " << c.admin_hosts << " | " << c.host;
  }
}

class AdminDoorTest : public AdminTest {
 protected:
  // The audit rows as "kind|detail|outcome", oldest first.
  std::vector<std::string> AuditRows() {
    std::vector<std::string> rows;
    for (auto r = Db().Query("select Kind,Detail,Outcome from admin_audit order by ID"); !r.Eof(); r.Next()) {
      rows.push_back(r.Text("Kind") + "|" + r.Text("Detail") + "|" + r.Text("Outcome"));
    }
    return rows;
  }
  // The operators the audit rows name, oldest first.
  std::vector<int> AuditOperators() {
    std::vector<int> ids;
    for (auto r = Db().Query("select OperatorID from admin_audit order by ID"); !r.Eof(); r.Next()) {
      ids.push_back(r.Int("OperatorID"));
    }
    return ids;
  }
  PageAnswer Login(const std::string& id, const std::string& password) {
    return AdminPost("Login.xsl", "ID=" + id + "&Pwd=" + password);
  }
};

TEST_P(AdminDoorTest, TheEleventhWrongGuessInAMinuteIsRefusedWithoutACheckUntilTheMinuteIsOver) {
  for (int i = 0; i < LoginThrottle::kMaxFailures; ++i) {
    // Unknown IDs count like wrong passwords: both are guesses.
    if (i > 0) clock_.Advance(5);
    auto answer = i % 2 ? Login("1", "wrong") : Login("9", "wrong");
    EXPECT_FALSE(Says(answer, kTooManyFailures)) << i;
  }
  auto locked = Login("1", kPassword);  // the right password, too
  EXPECT_TRUE(Says(locked, kTooManyFailures));
  EXPECT_GT(locked.hold_reads_us, 0);
  EXPECT_FALSE(session_.Active());
  EXPECT_EQ(AuditRows().back(), "login|ID 1 throttled|refused");
  peer_ = "10.1.2.4";  // another address is not shut out
  EXPECT_FALSE(Says(Login("1", "wrong"), kTooManyFailures));
  peer_ = "10.1.2.3";
  clock_.Advance(LoginThrottle::kWindowSeconds - 1);
  EXPECT_TRUE(Says(Login("1", kPassword), kTooManyFailures));
  clock_.Advance(1);
  EXPECT_EQ(Login("1", kPassword).body, "<script>this.location.href='/admin.htm'</script>");
  EXPECT_TRUE(session_.Active());
}

TEST_P(AdminDoorTest, FailuresAtTheGamesOwnFormsShutTheOperatorsLoginToo) {
  for (int i = 0; i < LoginThrottle::kMaxFailures; ++i) LoginThrottle(game_.Db()).Failed(peer_, clock_.NowSeconds());
  EXPECT_TRUE(Says(Login("1", kPassword), kTooManyFailures));
}

TEST_P(AdminDoorTest, EveryRefusedLoginIsAuditedWithItsReason) {
  Login("0", "x");
  Login("1", "");
  Login("9", "x");
  Login("1", "wrong");
  Login("1", kPassword);
  EXPECT_EQ(AuditRows(), (std::vector<std::string>{
                             "login|ID 0 no ID|refused",
                             "login|ID 1 no password|refused",
                             "login|ID 9 unknown|refused",
                             "login|ID 1 wrong password|refused",
                             "login|ID 1|ok",
                         }));
}

TEST_P(AdminDoorTest, APageRefusedForWantOfTheSessionAndACharacterViewAreAudited) {
  EXPECT_EQ(AdminGet("SkUser.xsl", "TJ=1=1").body, kNotLoggedInText);
  EXPECT_EQ(AdminPost("SQLCMD.xsl", "SQL=delete+from+W").body, kWrongSessionText);
  std::string cookies = LogIn();
  int id = AddCharacter("张三");
  EXPECT_TRUE(Says(AdminGet("ShowUser.xsl", "ID=" + std::to_string(id), cookies), "张三"));
  AdminGet("WuPin.xsl", "", cookies);  // a list of the game's goods is not audited
  peer_ = "10.9.8.7";  // the operator's cookie from elsewhere is nobody's
  EXPECT_EQ(AdminGet("ShowUser.xsl", "ID=" + std::to_string(id), cookies).body, kNotLoggedInText);
  EXPECT_EQ(AuditRows(), (std::vector<std::string>{
                             "session|SkUser.xsl|refused",
                             "session|SQLCMD.xsl|refused",
                             "login|ID 1|ok",
                             "view|ID " + std::to_string(id) + "|ok",
                             "session|ShowUser.xsl|refused",
                         }));
  EXPECT_EQ(AuditOperators(), (std::vector<int>{0, 0, 1, 1, 0}));
}

TEST_P(AdminDoorTest, TheSessionLapsesAfterHalfAnHourUnused) {
  std::string cookies = LogIn();
  clock_.Advance(OperatorSession::kIdleSeconds - 1);
  EXPECT_NE(AdminGet("WuPin.xsl", "", cookies).body, kNotLoggedInText);  // and counts as use
  clock_.Advance(OperatorSession::kIdleSeconds - 1);
  EXPECT_NE(AdminGet("WuPin.xsl", "", cookies).body, kNotLoggedInText);
  clock_.Advance(OperatorSession::kIdleSeconds);
  EXPECT_EQ(AdminGet("WuPin.xsl", "", cookies).body, kNotLoggedInText);
  EXPECT_FALSE(session_.Active());
  EXPECT_EQ(AuditRows().back(), "session|WuPin.xsl (lapsed)|refused");
  EXPECT_EQ(AuditOperators().back(), 1);
  clock_.Advance(-OperatorSession::kIdleSeconds);  // the clock set back does not revive it
  EXPECT_EQ(AdminGet("WuPin.xsl", "", cookies).body, kNotLoggedInText);
}

TEST_P(AdminDoorTest, TheSessionEndsTwelveHoursAfterTheLoginHoweverBusy) {
  std::string cookies = LogIn();
  constexpr int64_t kStep = 20 * 60;
  int64_t elapsed = 0;
  for (; elapsed + kStep < OperatorSession::kLongestSeconds; elapsed += kStep) {
    clock_.Advance(kStep);
    ASSERT_NE(AdminGet("WuPin.xsl", "", cookies).body, kNotLoggedInText) << elapsed;
  }
  clock_.Advance(OperatorSession::kLongestSeconds - elapsed);
  EXPECT_EQ(AdminPost("SQLCMD.xsl", "SQL=select+1" + TokenField(), cookies).body, kWrongSessionText);
  EXPECT_FALSE(session_.Active());
  std::string fresh = LogIn();  // a new login starts afresh
  EXPECT_NE(fresh, cookies);
  EXPECT_NE(AdminGet("WuPin.xsl", "", fresh).body, kNotLoggedInText);
}

JADE_ADMIN_ENGINES(AdminDoorTest);

}  // namespace
}  // namespace jade::test
