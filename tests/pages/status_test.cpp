#include "pages/status.h"

#include <memory>

#include "game/game_room.h"
#include "pages/page_test_support.h"
#include "pages/sweep.h"
#include "platform/files.h"

namespace jade {
namespace {

using test::Says;

// A room that only counts its visitors, and notes the errands it was given.
struct CountedRoom : GameRoom {
  explicit CountedRoom(int n) : visitors(n) {}
  void SendToRoom(const std::string&) override {}
  void RunErrand(RoomErrand errand, const std::string& argument) override {
    errands.push_back(std::to_string(static_cast<int>(errand)) + " " + argument);
  }
  std::string Answer(RoomQuestion, const std::string&) override { return {}; }
  int VisitorCount() const override { return visitors; }
  uint64_t LinesPushed() const override { return 0; }
  int visitors;
  std::vector<std::string> errands;
};

class StatusTest : public test::PageTest {
 protected:
  // A logged-in character: its cookie text.
  std::string Session(int id) {
    // The pages compare the Rnd cookie with C7, so writing both here makes a session without the
    // login page.
    Db().Execute("update Y set C7='4242' where ID=?", {id});
    return " ID=" + std::to_string(id) + "; Rnd=4242;";
  }
};

TEST_F(StatusTest, TheStatusSheet) {
  EXPECT_EQ(Get("State.xsl").body, game_.definitions.PageHeader + kNotLoggedInScript + game_.definitions.PageFooter);
  int id = AddCharacter("甲乙", "C4='女',N6=12,N8=-500,N7=" + std::to_string(static_cast<int>(test::kTestNowDay - 4.5)) +
                                    ",N13=46000,T='1',D3=Now()+10.5,C16='丙丁',C12='1.2.3.4'");
  std::string cookies = Session(id);
  std::string sheet = RenderCharacterStatus(game_, CheckVisitorSession(game_, id, "4242", kStatusColumns));
  EXPECT_EQ(sheet.rfind("<p align=center>[我 的 状 态]</p>" + game_.definitions.WorkList[0] +
                            game_.definitions.WorkList[2] + "<td width=130>昵称:甲乙<td width=130>性别:女",
                        0),
            0u);
  for (const char* cell : {"<td>银两:12", "<td>存款:-500", "<td>贷款:4天", "<td>领薪:2025-12-09", "<td>会员:是",
                           "<td>到期剩:10天", "<td>介绍人:丙丁", "<td>ＩＰ:1.2.3.4"}) {
    EXPECT_NE(sheet.find(cell), std::string::npos) << cell;
  }
  EXPECT_EQ(sheet.substr(sheet.size() - 8), "</table>");
  Db().Execute("update Y set N8=0,T='0' where ID=?", {id});
  sheet = RenderCharacterStatus(game_, CheckVisitorSession(game_, id, "4242", kStatusColumns));
  EXPECT_NE(sheet.find("<td>贷款:未贷"), std::string::npos);
  EXPECT_NE(sheet.find("<td>会员:否<td>-"), std::string::npos);
  EXPECT_NE(sheet.find("<td>领薪:2025-12-09"), std::string::npos);
  EXPECT_EQ(RenderCharacterStatus(game_, CheckVisitorSession(game_, id, "4243", kStatusColumns)), "你是否未登录？");
  EXPECT_TRUE(Says(Get("State.xsl", "", cookies), "<td>银两:12"));

  game_.definitions.WorkList.clear();  // a table.txt without its lines must not crash anything
  EXPECT_NE(RenderCharacterStatus(game_, CheckVisitorSession(game_, id, "4242", kStatusColumns)).find("昵称:甲乙"), std::string::npos);
}

TEST_F(StatusTest, AWageNeverDrawnIsSaidSo) {
  struct {
    const char* wage_day;
    const char* cell;
  } cases[] = {{"0", "<td>领薪:未领"}, {"46000", "<td>领薪:2025-12-09"}, {"1", "<td>领薪:1899-12-31"}};
  for (const auto& c : cases) {
    int id = AddCharacter("领" + std::string(c.wage_day), std::string("N13=") + c.wage_day);
    Session(id);
    std::string sheet = RenderCharacterStatus(game_, CheckVisitorSession(game_, id, "4242", kStatusColumns));
    EXPECT_NE(sheet.find(c.cell), std::string::npos) << c.wage_day;
    EXPECT_EQ(sheet.find("1899-12-30"), std::string::npos) << c.wage_day;
  }
}

TEST_F(StatusTest, ServerInformation) {
  game_.stats.start_time = "2026-12-12 8:00:00";
  game_.stats.login_counter = 17;
  game_.stats.online_total = 0;  // the last tick's count: the pages count the rooms now
  game_.AddRoom(std::make_unique<CountedRoom>(2));
  game_.AddRoom(std::make_unique<CountedRoom>(1));
  EXPECT_EQ(Get("Info.xsl").body,
            "document.write(\"系统启动于：2026-12-12 8:00:00，共 <b>17</b> 人次登录，<B>3</B> 人在线，会员机制启动\");");
  EXPECT_EQ(Get("Info.xsl", "A=2").body, "document.write('3');");
  auto page = Get("Info.xsl", "A=7").body;
  EXPECT_EQ(page.rfind(game_.definitions.PageHeader + "<p>[系统参数设置信息]<br>", 0), 0u);
  EXPECT_NE(page.find("<td>登录人次<td>17 人次"), std::string::npos);
  EXPECT_NE(page.find("<td>疗补限制<td>1000点内力"), std::string::npos);
  EXPECT_NE(page.find("<td>高管门派<td>高级管理员"), std::string::npos);
}

TEST_F(StatusTest, RankingsAfterTheSweep) {
  test::TempSite site;
  // The first ranking request also runs the sweep, which writes info.htm below WWWDir, so the
  // directory has to exist before it.
  game_.settings.WWWDir = site.Path() + "/www/";
  AddCharacter("甲乙", "N8=-900");
  AddCharacter("丙丁", "N8=-100");
  AddCharacter("戊己", "N8=-5000,C11='死'");
  AddCharacter("庚辛", "N8=300");
  std::string cookies = " ID=1;";
  auto debts = Get("Count.xsl", "L=3", cookies).body;
  EXPECT_NE(debts.find("<P>【 欠 债 大 户 】</p>\r\n"), std::string::npos);
  size_t first = debts.find("<td>甲乙<td>-900"), second = debts.find("<td>丙丁<td>-100");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(debts.find("戊己"), std::string::npos);  // the dead never rank
  EXPECT_NE(debts.find("最新统计日期：2026-12-12 12:00:00"), std::string::npos);
  EXPECT_TRUE(FileExists(site.File("www/info.htm")));

  auto stats = Get("Count.xsl", "", cookies).body;
  EXPECT_NE(stats.find("【 统 计 数 字 】"), std::string::npos);
  // Three of the four characters count, since the dead one is left out: -900 - 100 + 300 = -700,
  // without his -5000.
  EXPECT_NE(stats.find("<td>江湖人口<td>3"), std::string::npos);
  EXPECT_NE(stats.find("<td>江湖存款<td>-700"), std::string::npos);
  EXPECT_TRUE(Says(Get("Count.xsl", "L=9", cookies), "调用显示统计结果程序时出错。"));
  // A value that merely begins with a valid number is refused like the unknown 9, so L has to
  // match as a whole.
  EXPECT_TRUE(Says(Get("Count.xsl", "L=1%20from%20Y--", cookies), "调用显示统计结果程序时出错。"));
  EXPECT_EQ(Get("Count.xsl").body, kNotLoggedInScript);
}

TEST_F(StatusTest, TheSweepRunsItsRulesAtMostTwiceADay) {
  // Pairs of rows sit on both sides of a rule. A loan 4.5 days old leads to jail, one of 2.5 days
  // does not. D2 eight days back means death with N4=0 but not with N4=1, while in jail four days
  // are enough even with N4=5. N15=201 jails one character but leaves another, already in 拘,
  // alone. The reason replaces C7, so 4242 marks a row the sweep did not touch.
  struct Case {
    const char* name;
    const char* row;
    const char* state;
    const char* reason;
  } cases[] = {
      {"债甲", "N8=-10,N7=46364,C11='无'", "狱", "贷款未还"},           // loan 4.5 days old
      {"债乙", "N8=-10,N7=46366,C11='无'", "无", "4242"},              // 2.5 days
      {"狱甲", "C11='狱',D2=Now()-4,N4=5", "死", "过期未登录"},
      {"懒甲", "D2=Now()-8,N4=0", "死", "过期未登录"},
      {"懒乙", "D2=Now()-8,N4=1", "无", "4242"},
      {"负甲", "N6=-1", "死", "银两为负"},
      {"杀甲", "N15=201,C11='无'", "狱", "杀人点穴太多"},
      {"杀乙", "N15=201,C11='拘',D2=Now()", "拘", "4242"},
  };
  // Rows that set no D2 get the current time, so that the rules on its age cannot decide their
  // outcome.
  for (const auto& c : cases) AddCharacter(c.name, std::string(c.row) + ",C7='4242'" + (std::string(c.row).find("D2=") == std::string::npos ? ",D2=Now()" : ""));
  int skilled = AddCharacter("技甲", "N9=120,D2=Now()");
  int member = AddCharacter("员甲", "T='1',D3=Now()-1,D2=Now()");
  // The TempSite is gone at the end of this statement, and the suffix names a directory nobody
  // made, so the writing of info.htm fails after the characters have been judged.
  game_.settings.WWWDir = test::TempSite().Path() + "-www/";  // no web directory: the sweep fails late
  RunDailySweep(game_, {"Count.xsl", 0});
  for (const auto& c : cases) {
    auto y = Db().Query("select C7,C11 from Y where C3=?", {c.name});
    EXPECT_EQ(y.Text("C11"), c.state) << c.name;
    EXPECT_EQ(y.Text("C7"), c.reason) << c.name;
  }
  EXPECT_EQ(Db().Query("select N9 from Y where ID=?", {skilled}).Int("N9"), 99);
  EXPECT_EQ(Db().Query("select T from Y where ID=?", {member}).Text("T"), "0");
  // A line begins with a ten-character date and a space, so a search from 11 finds the space after
  // the time, whether the hour has one digit or two.
  EXPECT_EQ(screen_.lines.back().substr(screen_.lines.back().find(' ', 11)), " 调用排行统计程序时出错。");
  EXPECT_EQ(game_.stats.last_sweep_time, 0.0);  // info.htm could not be written: the sweep counts as not done

  test::TempSite site;
  game_.settings.WWWDir = site.Path() + "/www/";
  Get("Count.xsl", "L=1", " ID=1;");
  EXPECT_NEAR(game_.stats.last_sweep_time, test::kTestNowDay, 1e-6);
  EXPECT_NE(ReadWholeFile(site.File("www/info.htm"))->find("<td>作假费用<td>10000两"), std::string::npos);
  Db().Execute("update Y set N9=150 where ID=?", {skilled});
  clock_.Advance(6 * 3600);
  Get("Count.xsl", "L=1", " ID=1;");
  EXPECT_EQ(Db().Query("select N9 from Y where ID=?", {skilled}).Int("N9"), 150);  // within half a day: no sweep
  // 6 + 7 hours make 13, past the half day, so the sweep runs again and cuts N9 from 150 to 99.
  clock_.Advance(7 * 3600);
  Get("Count.xsl", "L=1", " ID=1;");
  EXPECT_EQ(Db().Query("select N9 from Y where ID=?", {skilled}).Int("N9"), 99);
}

TEST_F(StatusTest, ReputationReliefDivorceAndLeavingARoom) {
  int id = AddCharacter("甲乙", "N6=100000,N16=30,N2=-300,C5='丙丁',N11=0");
  int spouse = AddCharacter("丙丁", "C5='甲乙'");
  std::string cookies = Session(id);
  EXPECT_TRUE(Says(Get("Repute.xsl", "", " ID=" + std::to_string(id) + "; Rnd=1;"), "你是否未登录？"));
  EXPECT_TRUE(Says(Get("Repute.xsl", "", cookies), "你恢复声望成功。"));
  // The first call moved the silver from N6 into the fund, N3 of table C, so the second cannot be
  // paid.
  EXPECT_TRUE(Says(Get("Repute.xsl", "", cookies), "你的银两不够。"));
  EXPECT_EQ(Db().Query("select N3 from C").Int("N3"), 100000);

  game_.settings.BaseSM = "100";
  Db().Execute("update C set N3=399");
  // Relief lifts N2 from -300 to BaseSM, which costs the fund 100 - (-300) = 400: 399 is refused,
  // while 400 is just enough and leaves 0.
  EXPECT_TRUE(Says(Get("ReLief.xsl", "", cookies), "行善机构的银两不够。"));
  Db().Execute("update C set N3=400");
  EXPECT_TRUE(Says(Get("ReLief.xsl", "", cookies), "你恢复生命成功。"));
  auto y = Db().Query("select N2,N15,N16 from Y where ID=?", {id});
  EXPECT_EQ(y.Int("N2"), 100);
  EXPECT_EQ(y.Int("N15"), 1);
  EXPECT_EQ(y.Int("N16"), 0);
  EXPECT_EQ(Db().Query("select N3 from C").Int("N3"), 0);
  EXPECT_TRUE(Says(Get("ReLief.xsl", "", cookies), "你的生命不为负的，不能使用救济。"));
  EXPECT_EQ(Db().Query("select N15 from Y where ID=?", {id}).Int("N15"), 2);  // asking cost a point

  // Divorce writes to both rows: the spouse's C5 gets the mark, and the asker's N16 falls by 50,
  // from 0 to -50.
  EXPECT_TRUE(Says(Get("LiFen.xsl", "", cookies), "你与丙丁离婚成功。"));
  EXPECT_EQ(Db().Query("select C5 from Y where ID=?", {spouse}).Text("C5"), "(离婚)");
  EXPECT_EQ(Db().Query("select N15,N16 from Y where ID=?", {id}).Int("N16"), -50);
  // Nobody to divorce any more: refused, and nothing is written or charged.
  EXPECT_TRUE(Says(Get("LiFen.xsl", "", cookies), "你还没有结婚，谈何离婚？"));
  int single = AddCharacter("庚辛");
  EXPECT_TRUE(Says(Get("LiFen.xsl", "", Session(single)), "你还没有结婚，谈何离婚？"));
  auto after = Db().Query("select C5,N16 from Y where ID=?", {single});
  EXPECT_EQ(after.Text("C5"), "无");
  EXPECT_EQ(after.Int("N16"), 0);
  EXPECT_EQ(Db().Query("select N16 from Y where ID=?", {id}).Int("N16"), -50);

  EXPECT_TRUE(Says(Get("BootMe.xsl", "", cookies), "你未进入任何聊天室。"));
  Db().Execute("update Y set N11=5051 where ID=?", {id});
  EXPECT_TRUE(Says(Get("BootMe.xsl", "", " ID=" + std::to_string(id) + "; Rnd=9;"), "你是否未登录？"));
  EXPECT_EQ(Db().Query("select N11 from Y where ID=?", {id}).Int("N11"), 5051);  // nobody else lets him out
  EXPECT_TRUE(Says(Get("BootMe.xsl", "", cookies), "成功从聊天室踢出自己。"));
  EXPECT_EQ(Db().Query("select N11 from Y where ID=?", {id}).Int("N11"), 0);
  EXPECT_EQ(Get("BootMe.xsl").body, kNotLoggedInScript);
}

// BootMe.xsl, an entry that first lets the character out of his room, the operators' reload:
// the room does it where it is served, and a process that does not serve it passes it on.
TEST_F(StatusTest, ARoomsErrandIsDoneWhereTheRoomIsServed) {
  std::vector<CountedRoom*> rooms;
  for (int k = 0; k < 3; ++k) {
    auto room = std::make_unique<CountedRoom>(0);
    rooms.push_back(room.get());
    game_.AddRoom(std::move(room));
  }
  game_.served.every_room = false;
  game_.served.rooms = {1, 3};  // room 2 is another process's
  game_.SendErrand(2, RoomErrand::kSelfKick, "甲乙");
  game_.SendErrand(3, RoomErrand::kSelfKick, "丙丁");
  game_.SendErrand(0, RoomErrand::kSelfKick, "戊己");  // no such room
  game_.SendErrandToEveryRoom(RoomErrand::kLetPageGoneGo, "7");
  // From another process: the errands of rooms served here are done, the others' dropped.
  game_.Bus().Deliver("elsewhere:1", "room errand", "1 1 8");
  game_.Bus().Deliver("elsewhere:1", "room errand", "2 1 9");
  game_.Bus().Deliver("elsewhere:1", "room errand", "0 3 ");
  game_.Bus().Deliver("elsewhere:1", "room errand", "1 99 x");  // an errand this build does not know
  EXPECT_EQ(rooms[0]->errands, (std::vector<std::string>{"2 7", "1 8", "3 "}));
  EXPECT_TRUE(rooms[1]->errands.empty());
  EXPECT_EQ(rooms[2]->errands, (std::vector<std::string>{"0 丙丁", "2 7", "3 "}));
}

TEST_F(StatusTest, AMoveOfMoneyIsAllOrNothing) {
  int id = AddCharacter("甲乙", "N6=100000,N16=30,N2=-300,N15=0");
  std::string cookies = Session(id);
  // Reads the row afresh at each call and compares it with the values given to AddCharacter(), so
  // a half-finished change in one of these columns shows up.
  auto unchanged = [&] {
    auto y = Db().Query("select N2,N6,N15,N16 from Y where ID=?", {id});
    EXPECT_EQ(y.Int("N2"), -300);
    EXPECT_EQ(y.Int("N6"), 100000);
    EXPECT_EQ(y.Int("N15"), 0);
    EXPECT_EQ(y.Int("N16"), 30);
  };
  auto last_log = [&] { return screen_.lines.back().substr(screen_.lines.back().find(' ', 11)); };
  std::string site = " 页面 ReLief.xsl 出错（角色 " + std::to_string(id) + "）：";

  // The character's life is set, then the fund cannot pay: the life stays as it was.
  Db().Execute("update C set N3=100000");
  // The trigger aborts updates of C but leaves it readable, so the relief gets past its check of
  // the balance and fails only when the fund has to pay.
  Db().Execute("create trigger fund_locked before update on C begin select raise(abort, 'fund locked'); end");
  EXPECT_TRUE(Says(Get("ReLief.xsl", "", cookies), "调用恢复生命程序时出错。"));
  unchanged();
  EXPECT_EQ(last_log(), site + "fund locked");

  // The character pays, then the fund is gone: the silver stays.
  Db().Execute("drop table C");
  EXPECT_TRUE(Says(Get("Repute.xsl", "", cookies), "调用恢复声望程序时出错。"));
  unchanged();
  EXPECT_EQ(last_log().rfind(" 页面 Repute.xsl 出错（角色 " + std::to_string(id) + "）：", 0), 0u) << last_log();
}

}  // namespace
}  // namespace jade

namespace jade {
namespace {

// On PostgreSQL several processes share the characters, each with its own sense of when it
// last swept: the database's clock decides, so the rules judge once in half a day.
class SharedSweepTest : public test::PageTest {
 protected:
  void SetUp() override {
    JADE_REQUIRE_DB(pg_, "postgresql", clock_);
    test::LoadSchema(pg_->Db());
    pg_->Db().Execute("insert into C(N3,N4,N5,N6,N7,N8,N9) values(0,0,0,0,0,0,0)");
    game_.UseDatabase(pg_->Release());
    game_.settings.WWWDir = site_.Path() + "/www/";
  }
  void TearDown() override { game_.UseDatabase(nullptr); }  // closed before the holder drops it
  std::unique_ptr<test::TestDatabase> pg_;
  test::TempSite site_;
};

TEST_F(SharedSweepTest, TheRulesRunOnceInHalfADayOfTheDatabasesClockWhateverTheProcessSays) {
  int skilled = AddCharacter("技乙", "N9=150,D2=Now()");
  RunDailySweep(game_, {"Count.xsl", 0});
  EXPECT_EQ(Db().Query("select N9 from Y where ID=?", {skilled}).Int("N9"), 99);

  // Another process (or this one, a day later by its own clock) comes to sweep too.
  Db().Execute("update Y set N9=150 where ID=?", {skilled});
  clock_.Advance(86400);
  RunDailySweep(game_, {"Count.xsl", 0});
  EXPECT_EQ(Db().Query("select N9 from Y where ID=?", {skilled}).Int("N9"), 150);
  EXPECT_NEAR(game_.stats.last_sweep_time, test::kTestNowDay + 1, 1e-6);  // its rankings and info.htm are made

  // Once the database's half day is over, the next sweep judges again.
  Db().Execute("update jade_lease set Expires=Expires-43200 where Name='daily sweep'");
  RunDailySweep(game_, {"Count.xsl", 0});
  EXPECT_EQ(Db().Query("select N9 from Y where ID=?", {skilled}).Int("N9"), 99);
}

}  // namespace
}  // namespace jade
