#include "pages/account_changes.h"

#include "pages/credentials.h"
#include "pages/login.h"
#include "pages/page_test_support.h"
#include "pages/password_flow.h"
#include "platform/password_hash.h"

namespace jade {
namespace {

using test::Says;

TEST(ScramblePassword, TheGamesTransform) {
  // With false the text comes back unchanged. The number caps how many bytes are used, so twelve
  // letters give the same result as their first ten.
  EXPECT_EQ(ScramblePassword(false, 10, "secret"), "secret");
  EXPECT_EQ(ScramblePassword(true, 10, ""), "");
  // LoginStateChecksFollowTheClock stores this same result as an old password, so the transform
  // has to stay as it is for such accounts to log in.
  EXPECT_EQ(ScramblePassword(true, 10, "abc"), "+7o");
  EXPECT_EQ(ScramblePassword(true, 10, "secret"), "Qtha7}");
  EXPECT_EQ(ScramblePassword(true, 10, "abcdefghijkl"), "9S)S)S)SIs");  // the last two bytes take no part
  EXPECT_EQ(ScramblePassword(true, 10, "abcdefghij"), "9S)S)S)SIs");
  EXPECT_EQ(ScramblePassword(true, 10, "a"), "-");                     // a quote becomes "-"
  EXPECT_EQ(ScramblePassword(true, 10, "张三"), "\xF6\xDC\x19\x09");   // signed bytes of Chinese text
  EXPECT_EQ(ScramblePassword(true, 4, "abcdefghij").size(), 4u);
}

TEST(HasSingleByteChar, CountsCharactersNotBytes) {
  // GBK characters whose trail byte lies in 0x40..0x7E are whole characters.
  for (const char* name : {"", "张三", "朱镕基", "王玥", "珺珺", "昇赟", "祎旻"}) {
    EXPECT_FALSE(HasSingleByteChar(name)) << name;
  }
  // Characters are paired from the left. In the fourth name the extra B4 takes the first byte of
  // 张, the pairs shift to B4D5 and C5C8, and FD is left over alone; in the third name the B4 at
  // the end has no partner.
  for (const char* name : {"张a", " ", "张三\xB4", "\xB4张三", "\x80张"}) EXPECT_TRUE(HasSingleByteChar(name)) << name;
}

class AccountsTest : public test::PageTest {};

TEST_F(AccountsTest, RegistrationRulesInTheirOrder) {
  game_.settings.Register = true;
  RegistrationList(Db()).Claim("10.9.9.9");
  struct Case {
    std::string body;
    std::string answer;
  } cases[] = {
      {"Name=%D5%C5%C8%FD&Pwd=", "未输入密码，不能注册"},
      {"Name=%D5%C5a&Pwd=x", "名字必须使用中文"},
      {"Name=%D5%C5&Pwd=x", "名字必须是两个以上五个以下的汉字"},                    // one character
      {"Name=%D5%C5%C8%FD%C0%EE%CB%C4%CD%F5%CE%E5&Pwd=x", "名字必须是两个以上五个以下的汉字"},  // six
      {"Name=%B4%F3%BC%D2&Pwd=x", "不能使用系统保留名字。"},                          // 大家
  };
  for (const auto& c : cases) EXPECT_TRUE(Says(Post("Register.xsl", c.body), c.answer)) << c.answer;

  auto ok = Post("Register.xsl", "Name=%D5%C5%C8%FD%B7%E1&Pwd=pw&Protect=q&Sex=%C4%D0&Work=%C1%D4%C8%CB");
  EXPECT_TRUE(Says(ok, "你的登录ID号为：1，请记好了。"));
  auto y = Db().Query("select * from Y where ID=1");
  EXPECT_EQ(y.Text("C3"), "张三丰");
  EXPECT_EQ(y.Text("C4"), "男");
  EXPECT_EQ(y.Text("C17"), "猎人");
  EXPECT_EQ(y.Text("C13"), "-");
  EXPECT_EQ(y.Text("C12"), peer_);
  EXPECT_TRUE(IsPasswordHash(y.Text("C1")));   // never the password, nor its scrambled form
  EXPECT_TRUE(IsPasswordHash(y.Text("C15")));
  EXPECT_EQ(RegistrationList(Db()).Addresses(), (std::vector<std::string>{"10.9.9.9", peer_}));

  EXPECT_TRUE(Says(Post("Register.xsl", "Name=%C0%EE%CB%C4&Pwd=x"), "该IP刚才已经注册过帐号了"));
  RegistrationList(Db()).Clear();
  EXPECT_TRUE(Says(Post("Register.xsl", "Name=%D5%C5%C8%FD%B7%E1&Pwd=x"), "你要的名字已经被别人注册了。请换一个名字"));

  // Names of GBK characters whose second byte looks like ASCII; a newcomer's life and silver.
  RegistrationList(Db()).Clear();
  game_.settings.BaseSM = "1000";
  game_.settings.BaseSilver = 2000;
  EXPECT_TRUE(Says(Post("Register.xsl", "Name=" + UrlComponent("朱镕基") + "&Pwd=x"), "你的登录ID号为：2，"));
  auto zhu = Db().Query("select C3,N2,N6 from Y where ID=2");
  EXPECT_EQ(zhu.Text("C3"), "朱镕基");
  EXPECT_EQ(zhu.Int("N2"), 1000);
  EXPECT_EQ(zhu.Int("N6"), 2000);
}

TEST_F(AccountsTest, ANewcomerStartsWithAFaceOfHisOrHerSex) {
  AddCharacter("甲乙", "C11='死',D2=Now()-5,C2='7',C4='男'");  // the first newcomer takes over his number
  struct {
    const char* name;
    const char* sex;
    const char* face;
  } cases[] = {
      {"戊己", "女", "2"},  // not the dead man's face
      {"庚辛", "男", "1"},
      {"壬癸", "女", "2"},
      {"子丑", "", "2"},    // no sex given: a woman
  };
  for (const auto& c : cases) {
    auto answer = Post("Register.xsl", "Name=" + UrlComponent(c.name) + "&Pwd=pw&Sex=" + UrlComponent(c.sex));
    EXPECT_TRUE(Says(answer, "注册成功")) << c.name;
    EXPECT_EQ(Db().Query("select C2 from Y where C3=?", {std::string(c.name)}).Text("C2"), c.face) << c.name;
  }
}

TEST_F(AccountsTest, ANewcomerTakesOverTheNumberOfALongDeadCharacter) {
  // D2 counts in days, so these two died five days and one day ago. The first number may be given
  // away, the second is still too fresh.
  int old_dead = AddCharacter("甲乙", "C11='死',D2=Now()-5,N5=900,N8=77");
  int recent_dead = AddCharacter("丙丁", "C11='死',D2=Now()-1");
  auto answer = Post("Register.xsl", "Name=%CE%EC%BC%BA&Pwd=pw");  // 戊己
  EXPECT_TRUE(Says(answer, "你的登录ID号为：" + std::to_string(old_dead) + "，")) << answer.body;
  auto y = Db().Query("select C3,C11,N5,N8 from Y where ID=?", {old_dead});
  EXPECT_EQ(y.Text("C3"), "戊己");
  EXPECT_EQ(y.Text("C11"), "无");
  // The dead character's 900 and 77 must be gone, or the newcomer would inherit them along with
  // the number.
  EXPECT_EQ(y.Int("N5"), 0);
  EXPECT_EQ(y.Int("N8"), 0);
  EXPECT_EQ(Db().Query("select C3 from Y where ID=?", {recent_dead}).Text("C3"), "丙丁");
}

TEST_F(AccountsTest, LoginChecksAndSession) {
  int id;
  std::string first = test::PageTest::RegisterAndLogin("张三丰", "pw", &id);
  auto row = Db().Query("select C7,C11,C12 from Y where ID=?", {id});
  // The session is the token in C7 of the character's own row, sent to the browser as Rnd. A row
  // holds one token, so a character has one session at a time.
  EXPECT_NE(first.find(" Rnd=" + row.Text("C7") + ";"), std::string::npos);
  EXPECT_TRUE(IsValidSessionToken(row.Text("C7")));
  EXPECT_NE(first.find(" ID=" + std::to_string(id) + ";"), std::string::npos);
  EXPECT_EQ(first.find("Pwd"), std::string::npos);  // no password cookie of any kind
  EXPECT_NE(first.find(" Name=%D5%C5%C8%FD%B7%E1;"), std::string::npos);  // ASCII on the wire: browsers keep it
  EXPECT_TRUE(Says(Get("State.xsl", "", first), "昵称:张三丰"));

  // The text ends in "Pwd=" so that each step can add its own password; Style=2 is what leads to
  // main2.htm.
  std::string login = "ID=" + std::to_string(id) + "&Name=%D5%C5%C8%FD%B7%E1&Style=2&Pwd=";
  EXPECT_TRUE(Says(Post("Login.xsl", "ID=99&Name=x&Pwd=pw"), "你的ID号不存在！"));
  EXPECT_TRUE(Says(Post("Login.xsl", login), "你未输入密码。"));
  EXPECT_TRUE(Says(Post("Login.xsl", login + "bad"), "你的名字或密码不对！"));
  // The right number and password with another name get the same answer as a wrong password, so
  // the answer does not tell which of them failed.
  EXPECT_TRUE(Says(Post("Login.xsl", "ID=" + std::to_string(id) + "&Name=%C0%EE%CB%C4&Pwd=pw"), "你的名字或密码不对！"));

  // This login writes a new token into C7, which is why the cookies of the first one no longer
  // match.
  auto second = Post("", login + "pw");  // the root is the login page too
  EXPECT_EQ(second.body, "<script>this.location.href='/main2.htm'</script>");
  EXPECT_TRUE(Says(Get("State.xsl", "", first), "你是否未登录？"));  // the first session has ended
  EXPECT_TRUE(Says(Get("State.xsl", "", CookiesFrom(second)), "昵称:张三丰"));
  EXPECT_NE(second.extra_headers.find("Set-Cookie: Rnd="), std::string::npos);
  EXPECT_NE(second.extra_headers.find("; HttpOnly"), std::string::npos);
}

TEST_F(AccountsTest, TenFailedLoginsWithinAMinuteShutTheAddressOutForAMinute) {
  int id;
  test::PageTest::RegisterAndLogin("张三丰", "pw", &id);
  std::string me = "ID=" + std::to_string(id) + "&Name=%D5%C5%C8%FD%B7%E1&Pwd=";
  // An unknown number, a wrong name and a wrong password take turns, to show that they add up to
  // one count for the address.
  const std::string guesses[] = {"ID=99&Name=x&Pwd=pw", "ID=" + std::to_string(id) + "&Name=x&Pwd=pw", me + "bad"};
  auto fail = [&](int times) {
    for (int i = 0; i < times; ++i) {
      auto answer = Post("Login.xsl", guesses[i % 3]);
      // A failure that is still being counted, the tenth included, gets its ordinary answer and
      // does not hold the connection.
      EXPECT_FALSE(Says(answer, kTooManyFailures));
      EXPECT_EQ(answer.hold_reads_us, 0);
    }
  };

  fail(9);
  EXPECT_FALSE(Says(Post("Login.xsl", me + "pw"), kTooManyFailures));  // nine are not yet too many
  clock_.Advance(60);  // a new minute counts afresh
  // On a clock started at zero, these nine fall at 60 seconds and the tenth at 119, still within
  // their minute. The address is then shut out until 179: the right password fails at 178 and
  // passes one second later, so the attempts made in between do not prolong the wait.
  fail(9);
  clock_.Advance(59);
  fail(1);
  EXPECT_TRUE(Says(Post("Login.xsl", me + "pw"), kTooManyFailures));  // even the right password
  auto shut_out = Post("Login.xsl", me + "bad");
  EXPECT_TRUE(Says(shut_out, kTooManyFailures));
  EXPECT_EQ(shut_out.hold_reads_us, kRefusalHoldUs);  // its connection waits before the next guess
  peer_ = "10.9.9.9";
  EXPECT_FALSE(Says(Post("Login.xsl", me + "pw"), kTooManyFailures));  // another address is not held
  peer_ = "10.1.2.3";
  clock_.Advance(59);
  EXPECT_TRUE(Says(Post("Login.xsl", me + "pw"), kTooManyFailures));
  clock_.Advance(1);
  EXPECT_FALSE(Says(Post("Login.xsl", me + "pw"), kTooManyFailures));
  EXPECT_TRUE(IsValidSessionToken(Db().Query("select C7 from Y where ID=?", {id}).Text("C7")));
}

TEST_F(AccountsTest, LoginStateChecksFollowTheClock) {
  int id = AddCharacter("甲乙", "C1='+7o',C7='释放',N1=4000,N2=0,N5=100");  // legacy scrambled "abc"
  std::string login = "ID=" + std::to_string(id) + "&Name=%BC%D7%D2%D2&Pwd=abc&Style=1";
  struct Case {
    const char* state;
    // Days from now: 0.1 is 2 hours 24 minutes ahead, -0.01 is about 14 minutes ago. The states 狱,
    // 刑 and 死 refuse even with a date five days past, while 拘 and 眠 end with their date. A date
    // ahead also stops a character in state 无, but not one in 败 or 哑.
    double d2_offset;
    const char* refusal;  // "" = logs in
  } cases[] = {
      {"拘", 0.1, "你被拘留或关禁闭了，不能登录。原因：释放"},
      {"禁", 0.1, "你被拘留或关禁闭了，不能登录。原因：释放"},
      {"狱", -5, "你被关进牢里了，不能登录。原因：释放"},
      {"刑", -5, "你被关进牢里了，不能登录。原因：释放"},
      {"死", -5, "你的帐号已经死亡了。原因：释放"},
      {"眠", 0.1, "你现在不能登录，原因：释放"},
      {"无", 0.01, "你被点住了穴道或在宴席中，暂时不能登录。"},
      {"拘", -0.01, ""},
      {"眠", -0.01, ""},
      {"败", 0.1, ""},
      {"哑", 0.1, ""},
  };
  for (const auto& c : cases) {
    // C7 has to be put back for each row because a successful login replaces the reason text with
    // a token.
    Db().Execute("update Y set C11=?,C7='释放',D2=Now()+? where ID=?", {c.state, c.d2_offset, id});
    auto answer = Post("Login.xsl", login);
    if (*c.refusal) {
      EXPECT_TRUE(Says(answer, c.refusal)) << c.state << " " << c.d2_offset;
    } else {
      EXPECT_EQ(answer.body, "<script>this.location.href='/main1.htm'</script>") << c.state;
      auto y = Db().Query("select C1,C11,N4,D2 from Y where ID=?", {id});
      EXPECT_EQ(y.Text("C11"), "无");
      // Nothing resets N4 between the rows that log in, and each finds 4 again, so the value does
      // not pile up from login to login.
      EXPECT_EQ(y.Int("N4"), 4);  // the Login setting ran: (4000+0)/2000 + 100/50 - 0
      // The login also moves D2 to the present; the tolerance of 1e-6 days is under a tenth of a
      // second.
      EXPECT_NEAR(y.Double("D2"), test::kTestNowDay, 1e-6);
      EXPECT_TRUE(IsPasswordHash(y.Text("C1")));  // the legacy value was replaced by a hash
    }
  }
}

TEST_F(AccountsTest, GuestsOnlyWhenAllowed) {
  game_.settings.GuestLogin = false;
  // A zero or empty number is what asks for a guest login, so with guests switched off it is
  // simply not a valid number.
  EXPECT_TRUE(Says(Post("Login.xsl", "ID=0&Style=1"), "你未输入有效的ID号"));
  game_.settings.GuestLogin = true;
  game_.stats.login_counter = 41;
  auto guest = Post("Login.xsl", "ID=&Style=1");
  EXPECT_EQ(guest.body, "<script>this.location.href='/main1.htm'</script>");
  // A guest gets the number 0, which CheckSession treats as not logged in, so pages that need a
  // session stay closed to guests.
  EXPECT_NE(guest.extra_headers.find("Set-Cookie: ID=0; path=/"), std::string::npos);
  // The counter stood at 41 and is raised before it goes into the name.
  EXPECT_NE(guest.extra_headers.find("Set-Cookie: Name=Guest42; path=/"), std::string::npos);
  auto odd_style = Post("Login.xsl", "ID=0&Style=1'%3B+alert(1)%3B'");
  EXPECT_EQ(odd_style.body.find("alert(1);"), std::string::npos);  // the style cannot leave its string
}

TEST_F(AccountsTest, PasswordsProtectionAndLostNumbers) {
  int id;
  test::PageTest::RegisterAndLogin("张三丰", "pw", &id);
  std::string who = "ID=" + std::to_string(id) + "&Name=%D5%C5%C8%FD%B7%E1";
  EXPECT_TRUE(Says(Post("ChangePwd.xsl", "ID=77&Name=x&OldPwd=pw&NewPwd=n"), "你输入的ID号不存在。"));
  EXPECT_TRUE(Says(Post("ChangePwd.xsl", who + "&OldPwd=bad&NewPwd=new"), "输入的密码或名称不对。"));
  // The password goes from pw to new here and to p further down, and each login that follows uses
  // the value that is current by then.
  EXPECT_TRUE(Says(Post("ChangePwd.xsl", who + "&OldPwd=pw&NewPwd=new"), "密码修改成功。"));
  EXPECT_TRUE(Says(Post("Login.xsl", who + "&Pwd=pw"), "你的名字或密码不对！"));
  EXPECT_EQ(Post("Login.xsl", who + "&Pwd=new&Style=1").body, "<script>this.location.href='/main1.htm'</script>");

  // Lost password: the protection answer becomes the password.
  EXPECT_TRUE(Says(Post("GetPWD.xsl", who + "&Protect="), "未输入密码保护信息"));
  EXPECT_TRUE(Says(Post("GetPWD.xsl", who + "&Protect=wrong"), "你输入的名称或密码保护信息不对"));
  EXPECT_TRUE(Says(Post("GetPWD.xsl", who + "&Protect=p"), "成功地将密码设置为保护信息一样的"));
  EXPECT_EQ(Post("Login.xsl", who + "&Pwd=p&Style=1").body, "<script>this.location.href='/main1.htm'</script>");

  // Lost number: costs the GetID fee from the deposit.
  EXPECT_TRUE(Says(Post("GetID.xsl", "Name=%C0%EE%CB%C4&Pwd=p&Protect=p"), "你输入的名字不存在。"));
  EXPECT_TRUE(Says(Post("GetID.xsl", "Name=%D5%C5%C8%FD%B7%E1&Pwd=p&Protect=x"), "输入的密码或保护信息不对。"));
  EXPECT_TRUE(Says(Post("GetID.xsl", "Name=%D5%C5%C8%FD%B7%E1&Pwd=p&Protect=p"), "你的ID号为：" + std::to_string(id)));
  // One successful request takes 500 and the two refused ones take nothing. The fee is charged
  // even though the deposit cannot cover it, so the balance drops below zero.
  EXPECT_EQ(Db().Query("select N8 from Y where ID=?", {id}).Int("N8"), -500);

  // Changing the protection answer needs the session.
  std::string cookies = CookiesFrom(Post("Login.xsl", who + "&Pwd=p&Style=1"));
  EXPECT_TRUE(Says(Post("Protect.xsl", "OldProtect=p&NewProtect=q"), "你未登录系统"));
  EXPECT_TRUE(Says(Post("Protect.xsl", "OldProtect=x&NewProtect=q", cookies), "输入的旧保护信息不对！"));
  EXPECT_TRUE(Says(Post("Protect.xsl", "OldProtect=p&NewProtect=q", cookies), "修改帐号保护信息成功！"));
  // Getting the password back with q proves that the new answer was really stored.
  EXPECT_TRUE(Says(Post("GetPWD.xsl", who + "&Protect=q"), "成功地将密码设置为保护信息一样的"));
}

TEST_F(AccountsTest, SuicideIsFinalAndStartingOverNeedsDeath) {
  game_.settings.tick = false;  // passwords kept as typed: even "KillMe" must not open the account
  int id;
  test::PageTest::RegisterAndLogin("张三丰", "KillMe", &id);
  std::string who = "ID=" + std::to_string(id) + "&Name=%D5%C5%C8%FD%B7%E1";
  // The password is right, so this refusal comes from the character being alive. After the suicide
  // the same request fails on the password instead.
  EXPECT_TRUE(Says(Post("ReSet.xsl", who + "&Pwd=KillMe"), "这个帐号未死亡，不能申请清零。"));
  EXPECT_TRUE(Says(Post("KillMe.xsl", who + "&Pwd=bad"), "输入的密码或名称不对。"));
  EXPECT_TRUE(Says(Post("KillMe.xsl", who + "&Pwd=KillMe"), "帐号自杀成功。"));
  auto y = Db().Query("select C1,C7,C11 from Y where ID=?", {id});
  // Suicide stores this fixed word in C1. With tick off it equals what the player types, so a
  // plain comparison would match; login and starting over have to turn the word itself down.
  EXPECT_EQ(y.Text("C1"), "KillMe");
  EXPECT_EQ(y.Text("C7"), "自杀");
  EXPECT_EQ(y.Text("C11"), "死");
  EXPECT_TRUE(Says(Post("Login.xsl", who + "&Pwd=KillMe"), "你的名字或密码不对！"));
  EXPECT_TRUE(Says(Post("ReSet.xsl", who + "&Pwd=KillMe"), "输入的密码或姓名不对。"));
  EXPECT_EQ(Post("ReSet.xsl", "ID=&Name=x&Pwd=y").body, "");  // an empty body: an empty answer
}

TEST_F(AccountsTest, StartingOverKeepsExperienceUnlessInDebt) {
  int rich, poor;
  test::PageTest::RegisterAndLogin("张三丰", "pw", &rich);
  test::PageTest::RegisterAndLogin("李四娘", "pw", &poor);
  // The sign of N6 decides. With 10 the experience of 500 stays and N6 itself goes to 0; with -10
  // the experience is lost as well. The school in C8 is cleared, while N8 and N16 are left as they
  // were.
  Db().Execute("update Y set C11='死',N5=500,N6=10,N8=300,N16=40,C8='青锋派' where ID=?", {rich});
  Db().Execute("update Y set C11='死',N5=500,N6=-10 where ID=?", {poor});
  EXPECT_TRUE(Says(Post("ReSet.xsl", "ID=" + std::to_string(rich) + "&Name=%D5%C5%C8%FD%B7%E1&Pwd=pw"),
                   "你申请清零成功，经验值保留。"));
  auto y = Db().Query("select C8,C11,N5,N6,N8,N16 from Y where ID=?", {rich});
  EXPECT_EQ(y.Text("C8"), "无");
  EXPECT_EQ(y.Text("C11"), "无");
  EXPECT_EQ(y.Int("N5"), 500);
  EXPECT_EQ(y.Int("N6"), 0);
  EXPECT_EQ(y.Int("N8"), 300);
  EXPECT_EQ(y.Int("N16"), 40);
  EXPECT_TRUE(Says(Post("ReSet.xsl", "ID=" + std::to_string(poor) + "&Name=%C0%EE%CB%C4%C4%EF&Pwd=pw"),
                   "你申请清零成功，因银两为负，经验值未保留。"));
  EXPECT_EQ(Db().Query("select N5 from Y where ID=?", {poor}).Int("N5"), 0);
}

TEST_F(AccountsTest, PaidChangesOfNameAgeSexAndFace) {
  int id;
  std::string cookies = test::PageTest::RegisterAndLogin("张三丰", "pw", &id);
  // The silver is meant to come out even: 6000 less 1000 for the name, 3000 for the sex and 2000
  // for the face leaves 0. The 2 in N3 pays for two changes of age, and the third is refused.
  Db().Execute("update Y set N6=6000,N3=2,T='1' where ID=?", {id});

  EXPECT_TRUE(Says(Post("ReName.xsl", "Name=%C0%EE%CB%C4", cookies), "改名功能已经禁用。"));
  // The setting is switch and price in one: zero forbids the change, a positive number is what it
  // costs. Sex below works the same way.
  game_.settings.ReName = 1000;
  EXPECT_EQ(Post("ReName.xsl", "Name=%C0%EE%CB%C4").body, kNotLoggedInScript);
  // With a number but a wrong token the page gives its own message, while a request without
  // cookies gets the general script.
  EXPECT_TRUE(Says(Post("ReName.xsl", "Name=%C0%EE%CB%C4", " ID=" + std::to_string(id) + "; Rnd=1;"), "修改名字失败，你未登录。"));
  EXPECT_TRUE(Says(Post("ReName.xsl", "Name=ab", cookies), "名字必须使用中文"));
  EXPECT_TRUE(Says(Post("ReName.xsl", "Name=%C0%EE%CB%C4", cookies), "你成功地把名字改为李四"));
  EXPECT_EQ(Db().Query("select C3,N6 from Y where ID=?", {id}).Int("N6"), 5000);

  struct AgeCase {
    const char* num;
    // The sign is dropped and the number capped at 100, so -30 gives 30 and 500 gives 100. D1 is
    // counted back from now and not from its old value: the second change ends at 100 days, not
    // 130.
    int days;
  } ages[] = {{"-30", 30}, {"500", 100}};
  for (const auto& a : ages) {
    EXPECT_TRUE(Says(Post("Age.xsl", std::string("Num=") + a.num, cookies), "你修改年龄成功！"));
    EXPECT_NEAR(Db().Query("select D1 from Y where ID=?", {id}).Double("D1"), test::kTestNowDay - a.days, 1e-6) << a.num;
  }
  EXPECT_TRUE(Says(Post("Age.xsl", "Num=1", cookies), "你没有神豆！"));

  game_.settings.Sex = 3000;
  // Only what the pages offer is stored; a refusal costs nothing.
  struct Case {
    const char* page;
    const char* body;
  } offered_only[] = {{"SEX.xsl", "Sex=x"}, {"SEX.xsl", "Sex="}, {"FACE.xsl", "Face=0"}, {"FACE.xsl", "Face=17"},
                      {"FACE.xsl", "Face=07"}, {"FACE.xsl", "Face=%3Cscript%3E"}};
  for (const auto& c : offered_only) {
    // The face must be written just as offered: 07 is refused although 7 is accepted below.
    EXPECT_TRUE(Says(Post(c.page, c.body, cookies), "提示")) << c.body;
    EXPECT_FALSE(Says(Post(c.page, c.body, cookies), "成功")) << c.body;
  }
  EXPECT_TRUE(Says(Post("SEX.xsl", "Sex=%C5%AE", cookies), "你成功地把性别改变了。"));
  EXPECT_TRUE(Says(Post("SEX.xsl", "Sex=%C4%D0", cookies), "你的银两不够。"));  // 2000 left: no debt
  EXPECT_TRUE(Says(Post("FACE.xsl", "Face=7", cookies), "你更换头像成功。"));
  auto y = Db().Query("select C2,C4,N6 from Y where ID=?", {id});
  EXPECT_EQ(y.Text("C2"), "7");
  EXPECT_EQ(y.Text("C4"), "女");
  EXPECT_EQ(y.Int("N6"), 0);
  game_.settings.Sex = 0;
  // The value is not a valid one either, yet the answer is about the setting, so the setting is
  // checked first.
  EXPECT_TRUE(Says(Post("SEX.xsl", "Sex=x", cookies), "系统设置为不允许更改性别。"));
}

TEST_F(AccountsTest, NetBarLoginWithinItsTerm) {
  // D1 is the start and N1 the term in days. This account has used 10 of its 30 days; the next one
  // began 40 days ago and ran out 10 days ago.
  Db().Execute("insert into N(C1,C2,C3,D1,N1) values(?,'星光网吧','10.0.0.1',Now()-10,30)",
               {ScramblePassword(true, 10, "bar")});
  Db().Execute("insert into N(C1,C2,D1,N1) values(?,'旧网吧',Now()-40,30)", {ScramblePassword(true, 10, "x")});
  game_.access.net_bars = {"10.0.0.1"};
  EXPECT_TRUE(Says(Post("NetBar.xsl", "ID=1&Name=%D0%C7%B9%E2%CD%F8%B0%C9&Pwd=no"), "登录失败：帐号不存在或密码错误。"));
  auto ok = Post("NetBar.xsl", "ID=1&Name=%D0%C7%B9%E2%CD%F8%B0%C9&Pwd=bar&ChgPwd=new");
  EXPECT_TRUE(Says(ok, "登录成功：当前IP 10.1.2.3"));
  // The address stored for this net bar gives way to the one it logs in from; it is replaced, not
  // added to.
  EXPECT_EQ(game_.access.net_bars, std::vector<std::string>{"10.1.2.3"});
  EXPECT_TRUE(IsPasswordHash(Db().Query("select C1 from N where ID=1").Text("C1")));
  // The login with ChgPwd changed the password as well, so the new one has to work by itself.
  EXPECT_TRUE(Says(Post("NetBar.xsl", "ID=1&Name=%D0%C7%B9%E2%CD%F8%B0%C9&Pwd=new"), "登录成功"));
  auto expired = Post("NetBar.xsl", "ID=2&Name=%BE%C9%CD%F8%B0%C9&Pwd=x");
  EXPECT_TRUE(Says(expired, "登录失败：帐号已经过期了。"));
  EXPECT_TRUE(Says(expired, ">J</font>"));  // the smiling icon even so
}

TEST_F(AccountsTest, AFailingPageLogsWhereAndWhy) {
  int id = AddCharacter("甲乙");
  // Without its table the page's query fails, which leads into the error path on purpose.
  Db().Execute("drop table Y");
  auto answer = Post("Login.xsl", "ID=" + std::to_string(id) + "&Name=%BC%D7%D2%D2&Pwd=pw&Style=1");
  EXPECT_TRUE(Says(answer, "登录时服务器出现异常错误！"));
  const std::string& line = screen_.lines.back();
  // The comparison begins at the first blank from position 11 on, which leaves out the front of
  // the line. The player sees a general message, while the log names the page, the character and
  // the database's own words.
  EXPECT_EQ(line.substr(line.find(' ', 11)), " 页面 Login.xsl 出错（角色 " + std::to_string(id) + "）：no such table: Y");
}

}  // namespace
}  // namespace jade
