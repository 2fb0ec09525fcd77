// Masters, students and recruits: the two lists, expelling a student, breaking with the
// master, the personal wage by the group that pays it, and the announcements.
#include "pages/masters.h"

#include <limits>

#include "chat/chat_harness.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

// The fixture stands in for a login: Player writes the character row itself and gives it the token
// 4242, which the cookie text repeats as Rnd. Each call overwrites cookies_, so the character made
// last is the one a test acts as; a test that needs an earlier session must copy the text before
// the next call.
class MastersTest : public test::PageTest {
 protected:
  void SetUp() override { game_.settings.PageSize = 15; }
  // A logged-in character; its cookie text goes to cookies_.
  int Player(const std::string& name, const std::string& columns = "C6='无'") {
    // The columns are pasted into an update after a comma, so they must be at least one valid SQL
    // assignment. An empty string would leave a trailing comma and the statement would fail.
    int id = AddCharacter(name, "C7='4242'," + columns);
    cookies_ = " ID=" + std::to_string(id) + "; Rnd=4242; Name=" + UrlComponent(name) + ";";
    return id;
  }
  std::string Y(int id, const std::string& column) {
    // A column name can't be bound as a parameter, so it is joined into the statement. The size_t
    // picks the value by position, in contrast to the lookups by column name elsewhere.
    return Db().Query("select " + column + " from Y where ID=?", {id}).Text(size_t{0});
  }
  long long YNumber(int id, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {id}).Int64(size_t{0});
  }
  std::string Utf8(const PageAnswer& a) { return WireToUtf8(a.body); }

  std::string cookies_;
};

// C6 ties a student to his master and C16 a recruit to the one who brought him in, both by name.
// 徒乙 has both and so must appear in both lists, while 死徒 shows that C11='死' takes a row out of the
// students.
TEST_F(MastersTest, TheListsOfStudentsAndRecruitsAreTheSessionsOwn) {
  Player("徒甲", "C6='师父',C8='武当派',C9='弟子',C5='无'");
  Player("徒乙", "C6='师父',C16='师父',N5=70");
  Player("死徒", "C6='师父',C11='死'");
  Player("拉甲", "C16='师父',N5=30");
  Player("别人", "C6='别师'");
  Player("师父");
  // 师父 is made last on purpose: the cookie text is his, and as the sixth row he is the ID=6 used
  // in the refusals below.
  std::string master = cookies_;

  auto students = Get("Student.xsl", "", master).body;
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // page begins with this text and not merely that it contains it.
  EXPECT_EQ(students.rfind(game_.definitions.PageHeader + "<p>我 的 弟 子 列 表</p>" + game_.definitions.WorkList[0] +
                               game_.definitions.WorkList[1] + "<td>姓名<td>性别<td>门派<td>身份<td>伴侣<td>操作",
                           0),
            0u);
  EXPECT_NE(students.find("<td>徒甲<td>男<td>武当派<td>弟子<td>无<td><a href=KaiChu.xsl?Name=%CD%BD%BC%D7>逐出</a>"),
            std::string::npos)
      << WireToUtf8(students);
  EXPECT_NE(students.find("<td>徒乙"), std::string::npos);
  EXPECT_EQ(students.find("死徒"), std::string::npos);
  EXPECT_EQ(students.find("拉甲"), std::string::npos);
  // The total leaves out the dead student as well: 徒甲 and 徒乙 make 2, not 3.
  EXPECT_NE(students.find("第1页/共1页 共2个弟子"), std::string::npos);

  auto recruits = Get("LaRen.xsl", "", master).body;
  EXPECT_NE(recruits.find("<p>我 的 拉 人 名 单</p>"), std::string::npos);
  EXPECT_NE(recruits.find("<td>姓名<td>性别<td>伴侣<td>门派<td>身份<td>经验"), std::string::npos);
  EXPECT_NE(recruits.find("<td>徒乙<td>男<td>无<td>无<td>无<td>70"), std::string::npos) << WireToUtf8(recruits);
  EXPECT_NE(recruits.find("<td>拉甲"), std::string::npos);
  EXPECT_NE(recruits.find("共2人"), std::string::npos);

  // The name is the session's, never the cookie's; a wrong token sees nothing.
  std::string pretender = " ID=1; Rnd=4242; Name=" + UrlComponent("师父") + ";";
  // ID=1 is 徒甲 with a valid token, but the Name cookie claims to be 师父. The list is looked up for
  // 徒甲, whom nobody names in C16, so 拉甲 must not show.
  EXPECT_EQ(Get("LaRen.xsl", "", pretender).body.find("拉甲"), std::string::npos);
  EXPECT_TRUE(Says(Get("Student.xsl", "", " ID=6; Rnd=1;"), "你是否未登录？"));
  EXPECT_TRUE(Says(Get("Student.xsl"), kNotLoggedInScript));
  // LaRen.xsl wants the Name cookie to be present although its value is not used: the same ID and
  // token without it end in the not-logged-in script.
  EXPECT_EQ(Get("LaRen.xsl", "", " ID=6; Rnd=4242;").body,
            game_.definitions.PageHeader + kNotLoggedInScript + game_.definitions.PageFooter);  // no Name cookie

  game_.settings.PageSize = 0;  // a failure answers with plain text inside the frame
  EXPECT_EQ(Get("Student.xsl", "", master).body,
            game_.definitions.PageHeader + "调用显示弟子程序时出错。" + game_.definitions.PageFooter);
  EXPECT_EQ(Get("LaRen.xsl", "", master).body,
            game_.definitions.PageHeader + "调用显示拉人名单程序时出错。" + game_.definitions.PageFooter);
}

// The cases depend on their order. The fourth expels 我徒 and the fifth repeats the same request to
// see it refused, so moving or dropping the fourth breaks the fifth.
TEST_F(MastersTest, ExpellingOnlyOnesOwnStudent) {
  int other = Player("他徒", "C6='别师'");
  int own = Player("我徒", "C6='师父'");
  Player("师父");
  struct Case {
    std::string name, says;
  } cases[] = {
      {"无名", "操作失败，此人可能不存在。"},
      {"他徒", "他徒并非你的徒弟。"},
      {"", "操作失败，此人可能不存在。"},
      {"我徒", "你成功地将此人逐出"},
      {"我徒", "我徒并非你的徒弟。"},  // once expelled, no longer his
  };
  for (const auto& c : cases) {
    auto answer = Get("KaiChu.xsl", "Name=" + UrlComponent(c.name), cookies_);
    EXPECT_TRUE(Says(answer, c.says)) << c.name << Utf8(answer);
  }
  // The refused attempt must leave the other master's student as he was, and a successful one puts
  // a marker in C6 instead of emptying it.
  EXPECT_EQ(Y(other, "C6"), "别师");
  EXPECT_EQ(Y(own, "C6"), "(开除)");
  EXPECT_TRUE(Says(Get("KaiChu.xsl", "Name=x", " ID=1; Rnd=1;"), "你是否未登录？"));
}

// Each break adds 50 to N15 and takes 50 from N16, even when C6 is 无: 0 becomes 50 and 10 becomes
// -40.
TEST_F(MastersTest, BreakingWithTheMasterCostsReputationEvenWithoutOne) {
  int id = Player("叛徒", "C6='无',N15=0,N16=10");
  auto answer = Get("PanShi.xsl", "", cookies_);
  EXPECT_TRUE(Says(answer, "背叛师门成功，但声望下降、杀气上升。")) << Utf8(answer);
  EXPECT_EQ(Y(id, "C6"), "(叛师)");
  EXPECT_EQ(YNumber(id, "N15"), 50);
  EXPECT_EQ(YNumber(id, "N16"), -40);
  // Ten above the lowest 32-bit value, N16 has no room for another 50 down. The page has to
  // refuse, and N15 still being 50 shows that the half that would fit was not written alone.
  Db().Execute("update Y set N16=? where ID=?", {std::numeric_limits<int32_t>::min() + 10, id});
  EXPECT_TRUE(Says(Get("PanShi.xsl", "", cookies_), "数目太大，无法办理。"));
  EXPECT_EQ(YNumber(id, "N15"), 50);
}

// PerGongZi picks whose N5 counts: 10 the students (100 + 1000), 12 the recruits (1000 + 10000),
// 11 both, with 双身 once (11100). The wage is a tenth of the growth over the base in N14. The
// points named in the answer are the new base less the old: with base 20000 and total 11100 the
// base drops by 5000 to 15000, so the page says -5000.
TEST_F(MastersTest, ThePersonalWageByTheGroupThatPaysIt) {
  long long today = static_cast<long long>(test::kTestNowDay);
  Player("徒甲", "C6='师父',N5=100");
  Player("双身", "C6='师父',C16='师父',N5=1000");  // student and recruit: counted once
  Player("拉甲", "C16='师父',N5=10000");
  Player("狱徒", "C6='师父',N5=50000,C11='狱'");  // only the free count
  struct Case {
    int group;
    long long base, silver, wage, new_base;
    const char* says;
  } cases[] = {
      {11, 0, 600, 1110, 11100, "你共有奖励点数11100，共领取工资1110两"},
      {10, 0, 600, 110, 1100, "你共有奖励点数1100，共领取工资110两"},
      {12, 0, 600, 1100, 11000, "你共有奖励点数11000，共领取工资1100两"},
      {11, 20000, 600, 0, 15000, "你共有奖励点数-5000，共领取工资0两"},
      {10, 3000, 600, 0, 0, "你共有奖励点数-3000，共领取工资0两"},  // not below 0
      {11, 0, 499, 0, 0, "你的银两不够。"},
  };
  for (const auto& c : cases) {
    game_.settings.PerGongZi = c.group;
    int id = Player("师父" + std::to_string(c.group) + std::to_string(c.base) + std::to_string(c.silver),
                    "N13=0,N8=7,N14=" + std::to_string(c.base) + ",N6=" + std::to_string(c.silver));
    // Students and recruits are matched by the name in C3, so the row becomes 师父 for this case and
    // is renamed at the end of the loop. That leaves one 师父 at a time; the cookie keeps the
    // made-up name.
    Db().Execute("update Y set C3='师父' where ID=?", {id});
    auto answer = Get("PerGongZi.xsl", "", cookies_);
    EXPECT_TRUE(Says(answer, c.says)) << c.group << " " << c.base << Utf8(answer);
    // The fee of 500 decides everything: once it can be paid, N6 falls and N13 takes today's date
    // even if the wage is 0. With 499 none of the four columns may change. N8 starts at 7 to show
    // that the wage is added to it.
    bool paid = c.silver >= 500;
    EXPECT_EQ(YNumber(id, "N8"), 7 + c.wage) << c.group << " " << c.base;
    EXPECT_EQ(YNumber(id, "N6"), paid ? c.silver - 500 : c.silver);
    EXPECT_EQ(YNumber(id, "N14"), paid ? c.new_base : c.base);
    EXPECT_EQ(YNumber(id, "N13"), paid ? today : 0);
    Db().Execute("update Y set C3='旧' || ID where ID=?", {id});
  }
}

TEST_F(MastersTest, ThePersonalWageWaitsAndCanBeSwitchedOff) {
  long long today = static_cast<long long>(test::kTestNowDay);
  int id = Player("师父", "N6=600,N14=0,N13=" + std::to_string(today - 1));
  Player("徒甲", "C6='师父',N5=100");
  std::string master = " ID=" + std::to_string(id) + "; Rnd=4242;";
  EXPECT_TRUE(Says(Get("PerGongZi.xsl", "", master), "6天的时间还没有过去，你急什么？"));
  EXPECT_EQ(YNumber(id, "N6"), 600);  // asking early costs nothing
  // Seven days make the wage due. The student's 100 points earn 10, and 2147483640 + 10 is past
  // the 32-bit limit, so the fee must not be taken either.
  Db().Execute("update Y set N13=?,N8=2147483640 where ID=?", {today - 7, id});
  EXPECT_TRUE(Says(Get("PerGongZi.xsl", "", master), "数目太大，无法办理。"));
  EXPECT_EQ(YNumber(id, "N6"), 600);
  game_.settings.SetGongZi = 0;
  EXPECT_TRUE(Says(Get("PerGongZi.xsl", "", master), "本站设置为不允许领取拉人工资！"));
}

TEST(MasterAnnouncements, EachChangeIsToldAfterItsWrite) {
  test::ChatServer server;
  test::Browser watcher(server);
  watcher.Watch("观众");
  Database& db = server.game.Db();
  test::Browser master(server);
  master.RegisterAndLogin("师父");
  master.Cookie("Name") = "x'y";  // never used: the name comes from the database
  test::Browser student(server);
  student.RegisterAndLogin("徒弟");
  db.Execute("update Y set C6='师父',N5=300 where ID=?", {student.Id()});
  db.Execute("update Y set N6=1000,N13=0,N14=0 where ID=?", {master.Id()});
  // Reading the stream uses up what has arrived, so each call sees the announcements since the one
  // before. The text still holds %2, because the name travels as a separate argument.
  auto told = [&](const std::string& kind, const std::string& second, const std::string& text) {
    std::string stream = watcher.Stream();
    return stream.find("parent.ShowSay('red','" + kind + "','','','" + second + "','" + text + "'") != std::string::npos;
  };
  master.Get(server.GamePort(), "/PerGongZi.xsl");
  EXPECT_TRUE(told("工资", "师父", "%2从钱庄领取了30两的个人工资。"));

  // The trigger fires on changes of C6 alone, which is the write that expels. It must be dropped
  // before the next request, or that one would fail too.
  db.Execute("create trigger no_y before update of C6 on Y begin select raise(abort, 'broken'); end");
  auto failed = master.Get(server.GamePort(), "/KaiChu.xsl?Name=" + UrlComponent("徒弟"));
  EXPECT_NE(failed.body.find("调用逐出弟子程序时出错。"), std::string::npos) << WireToUtf8(failed.body);
  EXPECT_EQ(watcher.Stream().find("ShowSay"), std::string::npos);  // nothing happened, nothing told
  db.Execute("drop trigger no_y");
  master.Get(server.GamePort(), "/KaiChu.xsl?Name=" + UrlComponent("徒弟"));
  EXPECT_TRUE(told("开除", "师父", "%2将弟子徒弟逐出师门。"));
  student.Get(server.GamePort(), "/PanShi.xsl");
  EXPECT_TRUE(told("叛师", "徒弟", "%2背叛师门，声望下降。"));
}

}  // namespace
}  // namespace jade
