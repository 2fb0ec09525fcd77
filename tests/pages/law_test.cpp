// Law, death and revival: the prisoners with ransom, beheading and release by an officer
// and refused to a player; killing aura; the dead, revival and inheritance; the paid
// services; ids taken as numbers and bound; the fees that never drive silver below zero;
// and the law's whole cycle across the daily sweep.
#include "pages/law.h"

#include "pages/page_test_support.h"
#include "pages/status.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

// Shared ground for the law tests. Characters are written straight into table Y with a known
// session token, pages are fetched with the matching cookies, and the helpers then read the row
// back, so a test checks both the answer and what was stored. The cookie text belongs to the
// character made last, so a test with several actors must keep its own copy.
class LawTest : public test::PageTest {
 protected:
  // The lists built in these tests hold at most three rows, well under this page size.
  void SetUp() override { game_.settings.PageSize = 15; }
  // A logged-in character; its cookie text goes to cookies_.
  int Player(const std::string& name, const std::string& columns = "N6=50000") {
    // C7 holds the session token and must equal the Rnd cookie below, or the pages answer that
    // nobody is logged in. The caller's columns follow the defaults, and the non-member test
    // relies on its own T='0' counting over the T='1' given here.
    int id = AddCharacter(name, "C7='4242',T='1',D2=Now()," + columns);
    cookies_ = " ID=" + std::to_string(id) + "; Rnd=4242;";
    return id;
  }
  // An officer carries the title twice, in column C8 and, URL-encoded, in the MP cookie. Use the
  // returned text: cookies_ is also replaced here, but without the MP part.
  std::string Officer() {
    Player("捕头", "N6=0,C8='高级管理员'");
    return cookies_ + " MP=" + UrlComponent("高级管理员") + ";";
  }
  // The id is bound, but the column name is pasted into the SQL, so pass only names written in the
  // tests.
  std::string Y(int id, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {id}).Text(size_t{0});
  }
  long long N(int id, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {id}).Int64(size_t{0});
  }
  // Dates are day numbers whose fraction is the time of day. The tolerance of 1e-6 used with them
  // is a little under a tenth of a second.
  double D2(int id) { return Db().Query("select D2 from Y where ID=?", {id}).Double(size_t{0}); }
  long long Fund() { return Db().Query("select N3 from C").Int64(size_t{0}); }
  std::string Utf8(const PageAnswer& a) { return WireToUtf8(a.body); }

  // Overwritten by each call of Player or Officer.
  std::string cookies_;
};

// ---------------------------------------------------------------------------------------
// Prisoners

TEST_F(LawTest, ThePrisonersAreListedWithTheirReasonsAndTheOfficersLinks) {
  // The D2 values set the order checked below: a day ago here, now for the detained man, who must
  // therefore come first.
  int thief = AddCharacter("窃贼", "C11='狱',C7='贷款未还',C8='丐帮',D2=Now()-1");
  AddCharacter("拘者", "C11='拘',C7='<b>',D2=Now()");
  AddCharacter("刑者", "C11='刑',C7='123456789',D2=Now()-2");  // a live token is never shown
  AddCharacter("禁者", "C11='禁',D2=Now()");
  AddCharacter("良民", "C11='无'");
  Player("看客");
  auto list = Get("LaoFan.xsl", "", cookies_).body;
  EXPECT_NE(list.find("<p>在 押 人 员 名 单</p>"), std::string::npos);
  EXPECT_NE(list.find("<td>在押者<td>门派<td>身份<td>关押时间<td>位置<td>关押原因<td>操作"), std::string::npos);
  EXPECT_EQ(list.find("<td>管理员"), std::string::npos);
  EXPECT_EQ(list.find("ZhanShou.xsl"), std::string::npos);
  EXPECT_NE(list.find("<td>窃贼<td>丐帮<td>无<td>"), std::string::npos);
  EXPECT_NE(list.find("<td>狱<td>贷款未还<td><a href=ShuChu.xsl?ID=" + std::to_string(thief) + ">赎出</a>"),
            std::string::npos);
  // The stored reason is the text <b>, so this shows that reasons are escaped before they enter
  // the page.
  EXPECT_NE(list.find("<td>拘<td>&lt;b&gt;<td>"), std::string::npos);
  EXPECT_NE(list.find("<td>刑<td><td>"), std::string::npos);
  EXPECT_EQ(list.find("禁者"), std::string::npos);
  EXPECT_EQ(list.find("良民"), std::string::npos);
  EXPECT_LT(list.find("拘者"), list.find("窃贼"));  // most recent first
  // The states 狱, 拘 and 刑 count as prisoners; 禁 and 无 do not, which leaves three of the five
  // characters added above.
  EXPECT_NE(list.find("3条记录"), std::string::npos);

  // The same list seen by an officer gains a column with the links for beheading and release,
  // which the player's view above must lack.
  auto officer = Get("LaoFan.xsl", "", Officer()).body;
  std::string id = std::to_string(thief);
  EXPECT_NE(officer.find("<td>管理员"), std::string::npos);
  EXPECT_NE(officer.find("<td><a href=ZhanShou.xsl?ID=" + id + ">斩首</a>|<a href=ShiFang.xsl?ID=" + id + ">释放</a>"),
            std::string::npos);
  EXPECT_EQ(Get("LaoFan.xsl").body, kNotLoggedInScript);
}

// Follows the payer's silver through the whole test at 2000 a try: 5000 falls to 3000 for the one
// success, then to 1000 for a detained man, whose state 拘 cannot be ransomed. The fee is taken
// before the prisoner is looked at, so a failed try costs as much as a good one.
TEST_F(LawTest, RansomIsPaidFirstAndFreesOnlyAJailedPrisoner) {
  int jailed = AddCharacter("囚甲", "C11='狱',C7='贷款未还'");
  int other = AddCharacter("囚乙", "C11='狱'");
  int detained = AddCharacter("拘甲", "C11='拘'");
  int payer = Player("赎者", "N6=5000");
  auto answer = Get("ShuChu.xsl", "ID=" + std::to_string(jailed), cookies_);
  EXPECT_TRUE(Says(answer, "你成功地从牢中赎出了囚甲")) << Utf8(answer);
  EXPECT_EQ(Y(jailed, "C11"), "无");
  EXPECT_EQ(Y(jailed, "C7"), "贷款未还");  // he logs in afresh
  EXPECT_EQ(N(payer, "N6"), 3000);

  // Zero, a word, nothing at all and a number too large for 32 bits: each names no prisoner, yet
  // each is charged.
  struct Case {
    const char* id;
  } refused[] = {{"0"}, {"abc"}, {""}, {"99999999999"}};
  EXPECT_TRUE(Says(Get("ShuChu.xsl", "ID=" + std::to_string(detained), cookies_), "你来晚了一步，该犯人可能已经被……"));
  EXPECT_EQ(N(payer, "N6"), 1000);  // the ransom stays paid
  EXPECT_EQ(Y(detained, "C11"), "拘");
  // Silver for exactly five more tries: the four refused ids and the one with SQL behind it.
  // Adding a case to the table means raising this figure.
  Db().Execute("update Y set N6=? where ID=?", {2000 * 5, payer});
  for (const auto& c : refused) {
    EXPECT_TRUE(Says(Get("ShuChu.xsl", std::string("ID=") + c.id, cookies_), "你来晚了一步")) << c.id;
  }
  // An id is a number: nothing beyond it is read as SQL.
  EXPECT_TRUE(Says(Get("ShuChu.xsl", "ID=" + std::to_string(other) + "%20or%201=1", cookies_), "你来晚了一步"));
  // Had the text after the number reached the query as a condition, this jailed man would have
  // been freed.
  EXPECT_EQ(Y(other, "C11"), "狱");
  EXPECT_EQ(N(payer, "N6"), 0);
  EXPECT_TRUE(Says(Get("ShuChu.xsl", "ID=" + std::to_string(other), cookies_), "无耐囊中空空如洗"));
  EXPECT_EQ(N(payer, "N6"), 0);
  // No row here holds 9 as its token, so the visitor is turned away as not logged in.
  EXPECT_TRUE(Says(Get("ShuChu.xsl", "ID=1", " ID=1; Rnd=9;"), "你是否未登录？"));
}

// Beheading overwrites the password C1 as well as C7. That mark in C1 is what later bars the dead
// man from revival, while a release leaves a man able to return.
TEST_F(LawTest, AnOfficerBeheadsOrReleasesOnlyTheOneHeNames) {
  int first = AddCharacter("犯甲", "C1='pw',C11='狱',D2=Now()-2");
  int second = AddCharacter("犯乙", "C11='刑',D2=Now()-2");
  int free = AddCharacter("自由", "C11='无',C7='4343',D2=Now()-2");
  std::string officer = Officer();
  EXPECT_TRUE(Says(Get("ZhanShou.xsl", "ID=" + std::to_string(first), officer), "操作成功"));
  EXPECT_EQ(Y(first, "C1"), "斩首");
  EXPECT_EQ(Y(first, "C7"), "斩首");
  EXPECT_EQ(Y(first, "C11"), "死");
  EXPECT_NEAR(D2(first), test::kTestNowDay, 1e-6);  // the death date
  EXPECT_EQ(Y(second, "C11"), "刑");

  // An id that is no number changes nothing and says so.
  for (const char* page : {"ShiFang.xsl", "ZhanShou.xsl"}) {
    // A number with SQL behind it, a word and an empty id. Unlike the ransom page, these pages
    // report an error for them.
    for (const std::string& id : {std::to_string(second) + "%20or%201=1", std::string("abc"), std::string("")}) {
      auto answer = Get(page, "ID=" + id, officer);
      EXPECT_TRUE(Says(answer, "调用牢犯管理程序时出错。")) << page << " " << id;
      EXPECT_FALSE(Says(answer, "操作成功")) << page << " " << id;
    }
  }
  EXPECT_EQ(Y(second, "C11"), "刑");
  EXPECT_TRUE(Says(Get("ShiFang.xsl", "ID=" + std::to_string(second), officer), "操作成功"));
  EXPECT_EQ(Y(second, "C11"), "无");
  // The reason takes the place of whatever token C7 held, so a released man has no running
  // session.
  EXPECT_EQ(Y(second, "C7"), "释放");
  EXPECT_NEAR(D2(second), test::kTestNowDay, 1e-6);
  // A free man stays as he is, and the answer is the same.
  EXPECT_TRUE(Says(Get("ShiFang.xsl", "ID=" + std::to_string(free), officer), "操作成功"));
  EXPECT_TRUE(Says(Get("ZhanShou.xsl", "ID=" + std::to_string(free), officer), "操作成功"));
  EXPECT_EQ(Y(free, "C11"), "无");
  // His token is untouched, so an officer's mistaken click does not end a free man's session.
  EXPECT_EQ(Y(free, "C7"), "4343");

  int prisoner = AddCharacter("犯丙", "C11='狱'");
  // This player has neither the officer's title in C8 nor the MP cookie.
  Player("平民");
  for (const char* page : {"ZhanShou.xsl", "ShiFang.xsl"}) {
    EXPECT_TRUE(Says(Get(page, "ID=" + std::to_string(prisoner), cookies_), "你不是高级管理员无权操作。")) << page;
  }
  EXPECT_EQ(Y(prisoner, "C11"), "狱");
}

TEST_F(LawTest, KillingAuraIsBoughtOffForTheCharityFund) {
  // The points each input buys off. A negative number counts as 1, 500 is cut to 100, and text or
  // a number too large counts as 0; the page reports success in every case.
  struct Case {
    const char* num;
    long long points;
  } cases[] = {{"-5", 1}, {"0", 0}, {"7", 7}, {"500", 100}, {"x", 0}, {"99999999999", 0}};
  int id = Player("悔者", "N6=100000,N15=300");
  // Running totals, since each case starts from what the last one left. After all six, 108 points
  // are gone: silver 89200, aura 192, fund 10800.
  long long silver = 100000, aura = 300, fund = 0;
  for (const auto& c : cases) {
    EXPECT_TRUE(Says(Post("ReKill.xsl", std::string("Num=") + c.num, cookies_), "你成功地减轻了杀气")) << c.num;
    // A point costs 100 silver, and the fund gains exactly what the player pays.
    silver -= c.points * 100, aura -= c.points, fund += c.points * 100;
    EXPECT_EQ(N(id, "N6"), silver) << c.num;
    EXPECT_EQ(N(id, "N15"), aura) << c.num;
    EXPECT_EQ(Fund(), fund) << c.num;
  }
  // One silver short of a single point.
  Db().Execute("update Y set N6=99 where ID=?", {id});
  EXPECT_TRUE(Says(Post("ReKill.xsl", "Num=1", cookies_), "减轻杀气失败，因为银两不够"));
  EXPECT_EQ(N(id, "N6"), 99);
}

// ---------------------------------------------------------------------------------------
// The dead and revival

TEST_F(LawTest, TheDeadOfTheLastDaysAreListed) {
  // Nine days dead is still listed and eleven is not, so the limit lies between the two.
  AddCharacter("九日", "C11='死',C7='过期未登录',N4=12,D2=Now()-9");
  AddCharacter("十一日", "C11='死',D2=Now()-11");
  // The state 败 counts as dead here too and gets the same revival link.
  int beaten = AddCharacter("败者", "C11='败',C7='被杀',D2=Now()-1");
  AddCharacter("活人", "C11='无',D2=Now()-1");
  Player("看客");
  auto list = Get("MinAnLu.xsl", "", cookies_).body;
  EXPECT_NE(list.find("<P>死 亡 人 员 名 单</P>"), std::string::npos);
  EXPECT_NE(list.find("<td>死亡者<td>修行<td>门派<td>死亡时间<td>死亡原因<td>操作</tr>"), std::string::npos);
  EXPECT_NE(list.find("<td>九日<td>12<td>无<td>"), std::string::npos);
  EXPECT_NE(list.find("<td>过期未登录<td><a href=ReLife.xsl?ID="), std::string::npos);
  EXPECT_NE(list.find("ReLife.xsl?ID=" + std::to_string(beaten) + ">复活</a>"), std::string::npos);
  EXPECT_EQ(list.find("十一日"), std::string::npos);
  EXPECT_EQ(list.find("活人"), std::string::npos);
  // The earlier death stands first, the reverse of the prisoners' list.
  EXPECT_LT(list.find("九日"), list.find("败者"));
  EXPECT_NE(list.find("2条记录"), std::string::npos);
}

TEST_F(LawTest, RevivalIsPaidFirstAndNeverReopensAnEndedAccount) {
  // Being dead or beaten is not enough: a C1 of 斩首, 继承 or KillMe marks an account ended for good,
  // and it stays 死.
  struct Case {
    const char* name;
    const char* row;
    const char* says;
    const char* state_after;
  } cases[] = {
      {"死甲", "C11='死',N2=-600", "经过你的抢救，死甲终于有了一点心跳和一丝呼吸。", "无"},
      {"败甲", "C11='败',N2=-10", "经过你的抢救，败甲终于有了一点心跳和一丝呼吸。", "无"},
      {"活甲", "C11='无',N2=-10", "该帐号未死亡。复活失败", "无"},
      {"斩甲", "C11='死',C1='斩首',N2=-10", "该帐号未死亡。复活失败", "死"},
      {"继甲", "C11='死',C1='继承',N2=-10", "该帐号未死亡。复活失败", "死"},
      {"自甲", "C11='死',C1='KillMe',N2=-10", "该帐号未死亡。复活失败", "死"},
  };
  // Six cases at 10000 each use this up exactly, which the refusal after the loop depends on.
  int payer = Player("医者", "N6=60000");
  long long silver = 60000;
  for (const auto& c : cases) {
    int id = AddCharacter(c.name, c.row);
    auto answer = Get("ReLife.xsl", "ID=" + std::to_string(id), cookies_);
    EXPECT_TRUE(Says(answer, c.says)) << c.name << Utf8(answer);
    silver -= 10000;
    EXPECT_EQ(N(payer, "N6"), silver) << c.name;  // paid whatever comes of it
    EXPECT_EQ(Y(id, "C11"), c.state_after) << c.name;
    // Revival lifts a negative N2 to 0. The living man also ends as 无, but he was never revived
    // and keeps his -10, hence the exception by name.
    EXPECT_EQ(N(id, "N2"), std::string(c.state_after) == "无" && std::string(c.name) != "活甲" ? 0 : -10) << c.name;
  }
  EXPECT_TRUE(Says(Get("ReLife.xsl", "ID=1", cookies_), "因你的资金不足，无法实施复活操作。"));
  EXPECT_EQ(N(payer, "N6"), 0);
}

// ---------------------------------------------------------------------------------------
// Inheritance

TEST_F(LawTest, AnHeirIsNamedAndInheritsADeadLeadersEstateAndStanding) {
  // Naming costs 100. The name given belongs to nobody yet, as the father's row is added only
  // further down, so the page accepts a name without a character behind it.
  int heir = Player("孝子", "N6=1000");
  EXPECT_TRUE(Says(Post("JiCheng.xsl", "Act=0&Name=" + UrlComponent("老父"), cookies_), "你成功地设老父为自己的继承人。"));
  EXPECT_EQ(Y(heir, "C14"), "老父");
  EXPECT_EQ(N(heir, "N6"), 900);

  // The sect table names its leader separately from the character's own C8 and C9, so inheriting
  // the rank has to change both.
  Db().Execute("insert into P(C1,C2) values('武当','老父')");
  // What entitles the heir is the dead man's C14 holding the heir's name, not the name the heir
  // stored in his own row above.
  int father = AddCharacter("老父", "C1='pw',C11='死',C8='武当',C9='掌门',C14='孝子',N6=3000,N8=5000");
  EXPECT_TRUE(Says(Post("JiCheng.xsl", "Act=1&Name=" + UrlComponent("老父"), cookies_),
                   "你成功继承了老父的所有财产及地位。"));
  // Silver in hand and N8 both pass to the heir, less the fee of 100: 8800.
  EXPECT_EQ(N(heir, "N6"), 900 + 3000 + 5000 - 100);
  EXPECT_EQ(Y(heir, "C8"), "武当");
  EXPECT_EQ(Y(heir, "C9"), "掌门");
  EXPECT_EQ(Db().Query("select C2 from P where C1='武当'").Text("C2"), "孝子");
  // The same mark that the revival page refuses.
  EXPECT_EQ(Y(father, "C1"), "继承");
  EXPECT_EQ(Y(father, "C7"), "已被继承");
  EXPECT_EQ(Y(father, "C8") + Y(father, "C9"), "无无");
  EXPECT_EQ(N(father, "N6") + N(father, "N8"), 0);
  EXPECT_EQ(Y(father, "C11"), "死");
  // The inherited account stays shut: its reason is no session.
  EXPECT_TRUE(Says(Post("JiCheng.xsl", "Act=1&Name=x", " ID=" + std::to_string(father) + "; Rnd=已被继承;"),
                   "你是否未登录？"));
}

TEST_F(LawTest, AFailedInheritanceCostsTheFeeAndAnEstateInDebtIsRefused) {
  AddCharacter("他父", "C11='死',C14='别人',N6=100");
  AddCharacter("活父", "C11='无',C14='孝子',N6=100");
  AddCharacter("债父", "C11='死',C14='孝子',N6=0,N8=-5000");
  // The two sums together come to 4294966000, more than a signed 32-bit number can hold, so the
  // estate is refused instead of wrapping round.
  AddCharacter("富父", "C11='死',C14='孝子',N6=2147483000,N8=2147483000");
  struct Case {
    const char* name;
    const char* says;
    // The fee is lost in the first three cases, 1000 down to 700, but not in the last two, where
    // the whole inheritance is refused and nothing is charged.
    long long silver_after;
  } cases[] = {
      {"他父", "你不能继承他父的遗产。", 900},
      {"活父", "你想要继承的人不存在。", 800},
      {"无人", "你想要继承的人不存在。", 700},
      {"债父", "你的银两不够。", 700},
      {"富父", "数目太大，无法办理。", 700},
  };
  int heir = Player("孝子", "N6=1000");
  for (const auto& c : cases) {
    EXPECT_TRUE(Says(Post("JiCheng.xsl", std::string("Act=1&Name=") + UrlComponent(c.name), cookies_), c.says)) << c.name;
    EXPECT_EQ(N(heir, "N6"), c.silver_after) << c.name;
  }
  EXPECT_EQ(Db().Query("select N8 from Y where C3='债父'").Int("N8"), -5000);
  // Exactly the fee is not enough: the payer must hold more than 100.
  Db().Execute("update Y set N6=100 where ID=?", {heir});
  EXPECT_TRUE(Says(Post("JiCheng.xsl", "Act=0&Name=a", cookies_), "你没有钱办理继承手续。"));
  EXPECT_EQ(N(heir, "N6"), 100);
}

// ---------------------------------------------------------------------------------------
// Paid services

TEST_F(LawTest, AMarkIsErasedOnlyFromARecordThatHoldsIt) {
  // The choice number picks the column, so 5 looks at C5, and the mark must stand there. A null
  // column means a refusal that costs neither silver nor standing; the last case has a mark in C9,
  // but 1 is no valid choice.
  struct Case {
    const char* columns;
    const char* choice;
    const char* says;
    const char* column;
  } cases[] = {
      {"C5='(离婚)'", "5", "你把“(离婚)”改成了“未婚”，声望下降10点。", "C5"},
      {"C6='(叛师)'", "6", "你把“(叛师)”改成了“无师”，声望下降10点。", "C6"},
      {"C9='(开除)'", "9", "你把“(开除)”改成了“无派”，声望下降10点。", "C9"},
      {"C5='无'", "5", "操作失败，请检查状态！", nullptr},
      {"C9='(离派)'", "1", "操作失败，请检查状态！", nullptr},
  };
  for (const auto& c : cases) {
    int id = Player(std::string("假") + c.choice + c.columns, std::string("N6=10000,N16=50,") + c.columns);
    EXPECT_TRUE(Says(Post("Fake.xsl", std::string("C=") + c.choice, cookies_), c.says)) << c.columns;
    EXPECT_EQ(N(id, "N6"), c.column ? 0 : 10000) << c.columns;
    EXPECT_EQ(N(id, "N16"), c.column ? 40 : 50) << c.columns;
    if (c.column) {
      EXPECT_EQ(Y(id, c.column), "无");
    }
  }
  Player("穷假", "N6=9999,C5='(离婚)'");
  EXPECT_TRUE(Says(Post("Fake.xsl", "C=5", cookies_), "你的银两不够！"));
  Player("非会员", "N6=10000,C5='(离婚)',T='0'");
  EXPECT_TRUE(Says(Post("Fake.xsl", "C=5", cookies_), "该功能只有会员才可以使用！"));
}

TEST_F(LawTest, InformationIsPaidFirstAndShowsTheSheetOfTheOther) {
  AddCharacter("目标", "C8='峨嵋',N10=7,N17=3,N18=2,T='0',N8=-50,N7=46366");
  // Enough for two reports at 10000 each, with 5000 left for the refusal. An unknown name is
  // charged like a known one.
  int spy = Player("探子", "N6=25000");
  auto report = Post("Witting.xsl", "Name=" + UrlComponent("目标"), cookies_).body;
  EXPECT_NE(report.find("<p align=center>目标 的情报</p>"), std::string::npos);
  EXPECT_NE(report.find("<td width=130>昵称:目标"), std::string::npos);
  EXPECT_NE(report.find("<td>门派:峨嵋"), std::string::npos);
  EXPECT_NE(report.find("<td>贷款:2天"), std::string::npos);
  EXPECT_NE(report.find("<td>木材:0"), std::string::npos);
  EXPECT_NE(report.find("<td>肉干:7<td>杀人数:3<td>杀NPC:2<td>会员:否</table>"), std::string::npos);
  EXPECT_EQ(report.find("领薪"), std::string::npos);
  EXPECT_EQ(N(spy, "N6"), 15000);
  EXPECT_TRUE(Says(Post("Witting.xsl", "Name=" + UrlComponent("无名"), cookies_), "查无无名此人"));
  EXPECT_EQ(N(spy, "N6"), 5000);
  EXPECT_TRUE(Says(Post("Witting.xsl", "Name=x", cookies_), "你的银两不够！"));
  EXPECT_EQ(N(spy, "N6"), 5000);
}

TEST_F(LawTest, RestTakesTheCharacterOutOfPlayForTheChosenTime) {
  // At the inn two hours cost 200 silver, give 200 life and extend the membership date D3 by the
  // same two hours. Under the bridge rest is free and gives nothing, and the 100 days and 30 hours
  // asked for are cut to 60 and 23.
  struct Case {
    const char* form;
    const char* says;
    const char* reason;
    double days;
    long long silver, life, membership;
  } cases[] = {
      {"C=0&D=0&T=2", "你已经成功的到客栈休息了，请在0天2小时后使用该帐号！", "在客栈休息中", 2 / 24.0, 800, 210,
       1},
      {"C=1&D=100&T=30", "你已经成功地在桥底下找到地方休息了，请在60天23小时后使用该帐号！", "在桥底休息中",
       60 + 23 / 24.0, 1000, 10, 0},
  };
  for (const auto& c : cases) {
    int id = Player(std::string("眠") + c.reason, "N6=1000,N2=10,N11=5051,D3=Now()+1");
    EXPECT_TRUE(Says(Post("Serai.xsl", c.form, cookies_), c.says)) << c.form;
    EXPECT_EQ(Y(id, "C7"), c.reason);
    EXPECT_EQ(Y(id, "C11"), "眠");
    EXPECT_EQ(N(id, "N11"), 0);
    // While a character rests, D2 holds the moment he may return, not a past date.
    EXPECT_NEAR(D2(id), test::kTestNowDay + c.days, 1e-6) << c.form;
    EXPECT_EQ(N(id, "N6"), c.silver) << c.form;
    EXPECT_EQ(N(id, "N2"), c.life) << c.form;
    EXPECT_NEAR(Db().Query("select D3 from Y where ID=?", {id}).Double("D3"),
                test::kTestNowDay + 1 + c.membership * c.days, 1e-6);
  }
  int lab = Player("试药", "N2=1000");
  EXPECT_TRUE(Says(Post("Serai.xsl", "C=7&D=0&T=3", cookies_), "你到人体实验中心做实验品了，请在0天3小时后使用该帐号！"));
  long long change = N(lab, "N2") - 1000;
  // One hourly change between -40 and 59 is multiplied by the three hours, so the total divides by
  // 3 and lies between -120 and 177.
  EXPECT_EQ(change % 3, 0);
  EXPECT_GE(change, -40 * 3);
  EXPECT_LE(change, 59 * 3);
  // The inn never drives silver below zero; the session is gone after resting.
  int poor = Player("穷客", "N6=150,N2=0");
  // Two hours cost 200 and he has 150, so he is refused and his row stays as it was.
  EXPECT_TRUE(Says(Post("Serai.xsl", "C=0&D=0&T=2", cookies_), "你的银两不够。"));
  EXPECT_EQ(Y(poor, "C11"), "无");
  EXPECT_EQ(N(poor, "N6"), 150);
  // The reason for resting replaced the token in C7, so the old cookie no longer matches.
  EXPECT_TRUE(Says(Post("Serai.xsl", "C=1&D=0&T=1", " ID=" + std::to_string(lab) + "; Rnd=4242;"), "你是否未登录？"));
  // Closes even the free places. It comes last because the setting holds for the rest of the test.
  game_.settings.Serai = 0;
  EXPECT_TRUE(Says(Post("Serai.xsl", "C=1&D=0&T=1", cookies_), "客栈暂时关闭！"));
}

// ---------------------------------------------------------------------------------------
// The whole cycle across the daily sweep

TEST_F(LawTest, TheLawsCycleAcrossTheDailySweep) {
  test::TempSite site;
  game_.settings.WWWDir = site.Path() + "/www/";
  int friend_id = Player("友人", "N6=100000,N4=5");
  std::string friend_cookies = cookies_;
  int debtor = Player("欠债", "N5=1000,N4=5,N6=0");
  std::string debtor_cookies = cookies_;
  EXPECT_TRUE(Says(Post("DaiKuan.xsl", "Num=100", debtor_cookies), "你贷款100两成功！"));
  // The sweep has no timer here: a visit to this page sets it off, and only if at least half a day
  // has passed since the last one.
  auto sweep = [&] { Get("Count.xsl", "L=1", friend_cookies); };
  auto state = [&] { return Y(debtor, "C11"); };

  // Days one and two: the loan is within its term, and he logs in.
  for (int day = 1; day <= 2; ++day) {
    clock_.Advance(24 * 3600);
    // Stands in for a login. Without it the days of absence would start earlier and bring the
    // death forward.
    Db().Execute("update Y set D2=Now() where ID=?", {debtor});
    sweep();
    EXPECT_EQ(state(), "无") << day;
  }
  // Day three: unpaid past its day, he goes to jail at the sweep and his session ends.
  clock_.Advance(24 * 3600);
  sweep();
  EXPECT_EQ(state(), "狱");
  EXPECT_EQ(Y(debtor, "C7"), "贷款未还");
  // Jailing wrote the reason over his token, so his old cookies are worthless.
  EXPECT_TRUE(Says(Get("ShuChu.xsl", "ID=1", debtor_cookies), "你是否未登录？"));
  EXPECT_NE(Get("LaoFan.xsl", "", friend_cookies).body.find("<td>欠债"), std::string::npos);

  // Ransomed by his friend; within half a day the sweep does not run again.
  EXPECT_TRUE(Says(Get("ShuChu.xsl", "ID=" + std::to_string(debtor), friend_cookies), "你成功地从牢中赎出了欠债"));
  EXPECT_EQ(state(), "无");
  clock_.Advance(6 * 3600);
  sweep();
  EXPECT_EQ(state(), "无");
  // Still in debt, he is jailed at the next sweep; in jail and away more than three days
  // since his last login, he dies at a later one.
  clock_.Advance(7 * 3600);
  sweep();
  EXPECT_EQ(state(), "狱");
  // His last login was at the end of day two. This sweep finds him 61 hours away, about two and a
  // half days, and the next 85 hours, past the three days that mean death.
  clock_.Advance(24 * 3600);
  sweep();
  EXPECT_EQ(state(), "狱");
  clock_.Advance(24 * 3600);
  sweep();
  EXPECT_EQ(state(), "死");
  EXPECT_EQ(Y(debtor, "C7"), "过期未登录");
  double died = D2(debtor);
  EXPECT_NEAR(died, clock_.NowDayNumber(), 1e-6);
  clock_.Advance(6 * 3600);
  sweep();
  // A second punishment would have moved the death date forward.
  EXPECT_DOUBLE_EQ(D2(debtor), died);  // punished once
  EXPECT_NE(Get("MinAnLu.xsl", "", friend_cookies).body
                .find("<td>过期未登录<td><a href=ReLife.xsl?ID=" + std::to_string(debtor) + ">复活</a>"),
            std::string::npos);

  // Revived by his friend, his debt paid off: the next sweep leaves him free.
  EXPECT_TRUE(Says(Get("ReLife.xsl", "ID=" + std::to_string(debtor), friend_cookies), "终于有了一点心跳和一丝呼吸"));
  EXPECT_EQ(state(), "无");
  // Clears the debt directly; otherwise the next sweep would jail him as it did after the ransom.
  Db().Execute("update Y set N8=0 where ID=?", {debtor});
  clock_.Advance(7 * 3600);
  sweep();
  EXPECT_EQ(state(), "无");
  // Revival changed his state but left D2 at the time of death.
  EXPECT_DOUBLE_EQ(D2(debtor), died);
  // One ransom and one revival are all the friend paid; his visits to the sweep page cost nothing.
  EXPECT_EQ(N(friend_id, "N6"), 100000 - 2000 - 10000);
}

}  // namespace
}  // namespace jade
