// Games of chance: the dice rules as tables, then the dice table and the horse race played in
// a room that allows them (room 3 of the sample site), with the clock pinned and the race's
// draw scripted through the generator's seed.
#include "actions/chance.h"

#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/game.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

// ---------------------------------------------------------------------------------------
// Rules

TEST(ChanceRules, BetKindsAgainstTheFaces) {
  struct Case {
    const char* faces;
    const char* type;
    const char* kind;
    int64_t result;  // for a stake of 100
  };
  // Only the sum of the faces counts. 334 makes 10, which is small and even; 444 makes 12, which
  // is already big. A number wins when it divides the sum and pays that many times the stake: 15
  // wins on 三 for 300 and on 五 for 500. A loser's result is minus his stake. A type that is none
  // of the known ones is played as 六.
  const Case cases[] = {
      {"334", "小", "小", 200},  {"334", "双", "双", 200},  {"334", "大", "大", -100}, {"334", "单", "单", -100},
      {"334", "五", "五", 500},  {"334", "三", "三", -100}, {"334", "四", "四", -100}, {"334", "六", "六", -100},
      {"456", "大", "大", 200},  {"456", "单", "单", 200},  {"456", "三", "三", 300},  {"456", "五", "五", 500},
      {"444", "四", "四", 400},  {"444", "六", "六", 600},  {"444", "双", "双", 200},  {"444", "小", "小", -100},
      {"666", "六", "六", 600},  {"666", "乱", "六", 600},  {"111", "", "六", -100},   {"456", "大小", "六", -100},
  };
  for (const Case& c : cases) {
    auto faces = DiceFacesOf(c.faces);
    DiceBet bet = SettleDiceBet(c.type, faces[0] + faces[1] + faces[2], 100);
    EXPECT_EQ(bet.Kind, c.kind) << c.faces << " " << WireToUtf8(c.type);
    EXPECT_EQ(bet.Result, c.result) << c.faces << " " << WireToUtf8(c.type);
  }
}

TEST(ChanceRules, FacesLimitsAndThePot) {
  using Faces = std::array<int, 3>;
  EXPECT_EQ(DiceFacesOf("5"), (Faces{5, 1, 1}));
  // Three characters are read and the rest ignored: 0 is raised to 1, 9 lowered to 6, x is no
  // digit and becomes 1, and the final 6 is not used.
  EXPECT_EQ(DiceFacesOf("09x6"), (Faces{1, 6, 1}));
  EXPECT_EQ(DiceFacesOf("大66"), (Faces{1, 6, 6}));  // a Chinese character is one face
  EXPECT_EQ(DiceFacesOf(""), (Faces{1, 1, 1}));

  EXPECT_EQ(ClampMaxBet(50), 100);
  EXPECT_EQ(ClampMaxBet(20000), 10000);
  // Experience caps the largest bet but cannot push it below 100: 300 gives 300, while 50 gives
  // 100.
  EXPECT_EQ(LimitMaxBetByExperience(5000, 300), 300);
  EXPECT_EQ(LimitMaxBetByExperience(5000, 50), 100);
  EXPECT_EQ(LimitMaxBetByExperience(5000, 9000), 5000);
  EXPECT_EQ(ClampDiceStake(50, 1000), 100);
  EXPECT_EQ(ClampDiceStake(5000, 1000), 1000);

  DiceTable t;
  // The count includes the banker, whose own stake sits in entry 0; the two players' bets follow.
  t.BetCount = 3;
  t.Entries[0].Stake = 9000;
  t.Entries[1].Result = 600;
  t.Entries[2].Result = -100;
  ForfeitWinningBets(t);
  // The forfeited win of 600 is added to the banker's 9000 and its result cleared, so it cannot be
  // paid out as well. The losing entry stays as it was.
  EXPECT_EQ(t.Pot(), 9600);
  EXPECT_EQ(t.Entries[1].Result, 0);
  EXPECT_EQ(t.Entries[2].Result, -100);
}

// ---------------------------------------------------------------------------------------
// In a room

constexpr int kDiceRoom = 3;

// Both games keep their state in the room, while the money lives in the players' deposits (N8), so
// the tests check the table or race and the database side by side. Everybody arrives as a member
// with 20000 in the bank, and each expected sum counts from there.
class ChanceTest : public ::testing::Test {
 protected:
  void Arrive(Browser& b, const std::string& name, int room = kDiceRoom) {
    b.Watch(name, room);
    b.Slot().IsMember = true;
    Set(b, "N5=5000,N8=20000");
  }
  Room& DiceRoom() { return server_.RoomAt(kDiceRoom); }
  DiceTable& Table() { return DiceRoom().Part<ChanceGames>().dice; }
  HorseRace& Race() { return DiceRoom().Part<ChanceGames>().race; }
  // A command 3 s after the last one; the answer and what the speaker's stream got.
  std::string Run(Browser& b, const std::string& word, const std::string& arg1 = "", const std::string& arg2 = "") {
    server_.clock.Advance(3);
    test::Answer answer = b.Command(word, arg1, arg2);
    // The answer is joined to the stream, so a result of just the empty page shows that the
    // speaker's stream got nothing either.
    return answer.body + b.Stream();
  }
  void Set(Browser& b, const std::string& assignments) {
    server_.game.Db().Execute("update Y set " + assignments + " where ID=?", {b.Id()});
  }
  long long Deposit(Browser& b) {
    return server_.game.Db().Query("select N8 from Y where ID=?", {b.Id()}).Int64(size_t{0});
  }
  // Updates of b's row fail until the trigger is dropped.
  void FailUpdatesOf(Browser& b) {
    server_.game.Db().Execute("create trigger fail_y before update on Y when old.ID=" + std::to_string(b.Id()) +
                              " begin select raise(abort, 'refused'); end");
  }
  // Seeds the generator so that the next race is won by the horse.
  void ScriptWinner(int horse) {
    // Tries seeds until one whose first draw picks the wanted horse, then gives the server's
    // generator that seed. Call it right before the bet that starts the race: any draw in between
    // would use up the scripted number.
    uint64_t seed = 1;
    while (Random(seed).Below(kHorses) + 1 != horse) ++seed;
    server_.random.Seed(seed);
  }
  void StopFailing() { server_.game.Db().Execute("drop trigger fail_y"); }
  static std::string Tip(const std::string& name, const std::string& text) {
    return "'提示','" + name + "','','','" + text + "'";
  }
  ChatServer server_;
};

TEST_F(ChanceTest, TheBankerRevealsAfterTwoMinutes) {
  Browser banker(server_), a(server_), b(server_);
  Arrive(banker, "王五");
  Arrive(a, "张三");
  Arrive(b, "李四");
  EXPECT_TRUE(Has(Run(banker, "坐庄", "334", "1000"),
                  "parent.ShowSay('Red','坐庄','王五','','','<B>%1坐庄了，大家快来下注赢钱哦，最大下注1000两。</B>',"));
  // The banker puts up nine times the largest bet, here 9 * 1000.
  EXPECT_EQ(Deposit(banker), 20000 - 9000);
  EXPECT_TRUE(Has(a.Stream(), "sz.gif"));

  EXPECT_TRUE(Has(Run(a, "下注", "小", "50"), "'Red','下注','张三','','','%1下注买小，100两。'"));  // 50 counts as 100
  EXPECT_TRUE(Has(Run(b, "下注", "大", "5000"), "'%1下注买大，1000两。'"));  // at most the largest bet
  Run(b, "下注", "五", "200");
  EXPECT_EQ(Deposit(a), 20000 - 100);
  EXPECT_EQ(Deposit(b), 20000 - 1200);
  EXPECT_EQ(Table().BetCount, 4);
  // The pot is the sum of the stakes minus what the winning bets will be paid. The dice make 10,
  // so 小 takes 200 and 五 takes 1000, while the 1000 on 大 stays in: 9100 in all.
  EXPECT_EQ(Table().Pot(), 9000 + 100 - 200 + 1000 + 200 - 1000);

  EXPECT_TRUE(Has(Run(a, "开宝"), Tip("张三", "你不是庄家。")));
  // Leaves out the 3 s that Run adds, so the banker asks at exactly 120 s and is still refused;
  // his next command comes at 123 s.
  server_.clock.Advance(Table().OpenedAt + 120 - DiceRoom().Now() - 3);
  EXPECT_TRUE(Has(Run(banker, "开宝"), Tip("王五", "开宝必须在坐庄后120秒。")));
  std::string seen = Run(banker, "开宝");
  EXPECT_TRUE(Has(seen, "parent.ShowSay('blue','开宝','','','','骰子点数分别是<img src=IMGURL/d3.gif><img "
                        "src=IMGURL/d3.gif><img src=IMGURL/d4.gif>，庄家王五赢；获胜玩家是：张三(买小，赢200两)"
                        "李四(买五，赢1000两)','"))
      << WireToUtf8(seen);
  EXPECT_EQ(Deposit(a), 20000 + 100);
  EXPECT_EQ(Deposit(b), 20000 - 1200 + 1000);
  // The banker gets the pot: 11000 + 9100. That is his gain of 1000 from 大 less the net 100 lost
  // on 小 and 800 on 五.
  EXPECT_EQ(Deposit(banker), 20000 + 100);
  EXPECT_FALSE(Table().Open());
}

TEST_F(ChanceTest, TheDepositComesBeforeTheExperienceLimit) {
  Browser banker(server_);
  Arrive(banker, "王五");
  Set(banker, "N5=300,N8=45000");
  // The check takes the 5000 he asked for, nine times which is 45000, and the deposit must be
  // larger than that, not equal. Only then does his experience lower the largest bet to 300, so
  // just 2700 is withdrawn.
  EXPECT_TRUE(Has(Run(banker, "坐庄", "6", "5000"), Tip("王五", "坐庄失败，存款不够。")));
  EXPECT_FALSE(Table().Open());
  Set(banker, "N8=45001");
  EXPECT_TRUE(Has(Run(banker, "坐庄", "6", "5000"), "最大下注300两。"));
  EXPECT_EQ(Deposit(banker), 45001 - 2700);
  EXPECT_EQ(Table().DiceTotal, 8);
}

TEST_F(ChanceTest, TheNinthBetRevealsAtOnce) {
  Browser banker(server_), a(server_), b(server_);
  Arrive(banker, "王五");
  Arrive(a, "张三");
  Arrive(b, "李四");
  Run(banker, "坐庄", "666", "1000");
  // With the banker's entry these eight bets make nine; the next one fills the table and reveals
  // without the wait of 120 s.
  for (int i = 0; i < 8; ++i) Run(a, "下注", "大", "100");
  EXPECT_EQ(Table().BetCount, 9);
  std::string seen = Run(b, "下注", "小", "500");
  size_t bet = seen.find("'%1下注买小，500两。'");
  size_t reveal = seen.find("庄家王五输；获胜玩家是：");
  ASSERT_NE(bet, std::string::npos) << WireToUtf8(seen);
  ASSERT_NE(reveal, std::string::npos) << WireToUtf8(seen);
  EXPECT_LT(bet, reveal);
  std::string winners;
  for (int i = 0; i < 8; ++i) winners += "张三(买大，赢200两)";
  // Each winning bet is listed by itself, even for the same player, and the closing quote shows
  // that nobody follows the eighth.
  EXPECT_TRUE(Has(seen, winners + "','"));
  EXPECT_FALSE(Table().Open());
  EXPECT_EQ(Deposit(a), 20000 + 800);
  EXPECT_EQ(Deposit(b), 20000 - 500);
  EXPECT_EQ(Deposit(banker), 20000 - 800 + 500);
}

// The pot may go below zero; the ninth bet still comes, and the banker pays his losses at
// the reveal from his deposit, even below zero.
TEST_F(ChanceTest, ThePotMayGoBelowZeroAndTheBankerPaysAtTheReveal) {
  Browser banker(server_), a(server_);
  Arrive(banker, "王五");
  Arrive(a, "张三");
  Run(banker, "坐庄", "666", "1000");  // 18: every 六 wins six times its stake
  EXPECT_EQ(Deposit(banker), 20000 - 9000);
  for (int i = 1; i <= 8; ++i) Run(a, "下注", "六", "1000");
  // Already -31000, and bets are still taken.
  EXPECT_EQ(Table().Pot(), 9000 + 8 * 1000 - 8 * 6000);
  EXPECT_EQ(Table().BetCount, 9);
  std::string revealed = Run(a, "下注", "六", "1000");  // the ninth bet reveals
  EXPECT_TRUE(Has(revealed, "庄家王五输")) << WireToUtf8(revealed);
  EXPECT_EQ(Table().BetCount, 0);
  EXPECT_EQ(Deposit(a), 20000 - 9 * 1000 + 9 * 6000);
  // The last bet brings the pot to -36000, which is added to the 11000 he has left: the banker
  // ends at -25000.
  EXPECT_EQ(Deposit(banker), 20000 - 9000 + (9000 + 9 * 1000 - 9 * 6000));
}

TEST_F(ChanceTest, Refusals) {
  Browser banker(server_), a(server_), elsewhere(server_);
  Arrive(banker, "王五");
  Arrive(a, "张三");
  Arrive(elsewhere, "赵六", 1);
  struct Case {
    Browser* who;
    const char* word;
    const char* arg1;
    const char* arg2;
    const char* text;
  };
  const Case before[] = {
      {&elsewhere, "坐庄", "6", "1000", "本室不允许在线赌骰子。"},
      {&elsewhere, "赛马", "1", "100", "本室不允许在线赛马。"},
      {&a, "下注", "大", "100", "现在没有人坐庄。"},
      {&a, "开宝", "", "", "现在没有人坐庄。"},
      {&banker, "坐庄", "6", "", "命令格式错，正确格式是：/坐庄 骰子内容 最大下注数。"},
      {&a, "赛马", "", "100", "命令格式错，正确格式是：/赛马 马号(1-8) 下注数。"},
  };
  for (const Case& c : before) {
    std::string seen = Run(*c.who, c.word, c.arg1, c.arg2);
    EXPECT_TRUE(Has(seen, std::string("'red',") + Tip((*c.who).Slot().Name, c.text))) << WireToUtf8(seen);
  }
  a.Slot().IsMember = false;
  EXPECT_TRUE(Has(Run(a, "坐庄", "6", "1000"), Tip("张三", "你不是会员，不能坐庄。")));

  Run(banker, "坐庄", "6", "1000");
  EXPECT_TRUE(Has(Run(a, "坐庄", "6", "1000"), Tip("张三", "现在已经有人坐庄了。")));
  EXPECT_TRUE(Has(Run(a, "下注", "大", ""), Tip("张三", "命令格式错，正确格式是：/下注 类型(大小单双三四五六) 下注数。")));
  Set(a, "N8=99");
  EXPECT_TRUE(Has(Run(a, "下注", "大", "100"), "'Red'," + Tip("张三", "下注失败，存款不够。")));
  EXPECT_TRUE(Has(Run(a, "赛马", "1", "100"), Tip("张三", "下注失败，存款不够。")));
  a.Slot().ID = 999999;
  EXPECT_TRUE(Has(Run(a, "下注", "大", "100"), Tip("张三", "操作失败，可能未登录，请重新登录试试。")));
  EXPECT_TRUE(Has(Run(a, "赛马", "1", "100"), Tip("张三", "操作失败，可能未登录，请重新登录试试。")));
  EXPECT_EQ(Table().BetCount, 1);
  EXPECT_EQ(Race().RaceCount, 0);
}

TEST_F(ChanceTest, TenBetsRunTheRace) {
  Browser a(server_), b(server_), c(server_);
  Arrive(a, "张三丰");
  Arrive(b, "张三");
  Arrive(c, "李四");
  // Each name is listed once, whole: 张三 is no part of 张三丰; 张三's two winning bets both pay.
  Run(a, "赛马", "8", "1000");
  Run(b, "赛马", "8", "500");
  Run(b, "赛马", "8", "200");
  for (int i = 0; i < 6; ++i) Run(c, "赛马", "2", "100");
  EXPECT_EQ(Race().RaceCount, 9);
  EXPECT_TRUE(Has(a.Stream(), "parent.ShowSay('Green','赛马','','','李四','%2下注100两买第二匹马赢(还有1人下注后开局)'"));
  // Seeded only now, with nine bets placed, so that the tenth makes the draw.
  ScriptWinner(8);
  std::string seen = Run(c, "赛马", "9", "50");  // horse 8, stake 100
  size_t bet = seen.find("'Green','赛马','','','李四','%2下注100两买第八匹马赢'");
  size_t race = seen.find("'Green','赛马','','','','第八匹马不负张三丰、张三、李四、等人的希望，第一个跑到了终点。','");
  ASSERT_NE(bet, std::string::npos) << WireToUtf8(seen);
  ASSERT_NE(race, std::string::npos) << WireToUtf8(seen);
  EXPECT_LT(bet, race);
  EXPECT_TRUE(Has(seen.substr(race), "'horse.gif')"));
  // A winning horse pays eight times the stake: 1000 becomes 8000, and the two bets of 500 and 200
  // together 5600.
  EXPECT_EQ(Deposit(a), 20000 - 1000 + 8000);
  EXPECT_EQ(Deposit(b), 20000 - 700 + 5600);
  EXPECT_EQ(Deposit(c), 20000 - 700 + 800);
  EXPECT_EQ(Race().RaceCount, 0);
}

TEST_F(ChanceTest, ARaceWithoutWinners) {
  Browser a(server_);
  Arrive(a, "张三");
  for (int i = 0; i < 9; ++i) Run(a, "赛马", "1", "100");
  ScriptWinner(3);
  EXPECT_TRUE(Has(Run(a, "赛马", "1", "100"), "'第三匹马第一个跑到了终点，居然没有一个人能买中。'"));
  // All ten stakes of 100 are lost, and nobody gets them back.
  EXPECT_EQ(Deposit(a), 20000 - 1000);
}

TEST_F(ChanceTest, AFailedStatementAnnouncesNothing) {
  Browser banker(server_), a(server_);
  Arrive(banker, "王五");
  Arrive(a, "张三");
  // Empties the stream of earlier announcements, so that the comparison with the bare page sees
  // only what the failing command sends.
  banker.Stream();
  FailUpdatesOf(banker);
  EXPECT_EQ(Run(banker, "坐庄", "666", "1000"), "<html></html>");
  EXPECT_EQ(a.Stream(), "");
  EXPECT_FALSE(Table().Open());
  StopFailing();

  // The ninth bet and its reveal are one move: the banker's credit fails, so nothing moves.
  Run(banker, "坐庄", "666", "1000");
  for (int i = 0; i < 8; ++i) Run(a, "下注", "小", "100");
  banker.Stream();
  FailUpdatesOf(banker);
  EXPECT_EQ(Run(a, "下注", "大", "100"), "<html></html>");
  EXPECT_EQ(banker.Stream(), "");
  // The bettor's own row could be updated, yet his stake of 100 must be undone with the banker's
  // failed credit: he has paid for eight bets, not nine. The table stays at nine entries, so the
  // same bet can be made again.
  EXPECT_EQ(Deposit(a), 20000 - 800);
  EXPECT_EQ(Table().BetCount, 9);
  StopFailing();
  EXPECT_TRUE(Has(Run(a, "下注", "大", "100"), "庄家王五赢；获胜玩家是：张三(买大，赢200两)','"));
  EXPECT_EQ(Deposit(a), 20000 - 900 + 200);
  // Eight lost bets bring him 800, and the repeated ninth costs him 100 net.
  EXPECT_EQ(Deposit(banker), 20000 + 800 - 100);

  // The race: the tenth bet's payout to a fails; the bettor hears of it, the race waits.
  for (int i = 0; i < 9; ++i) Run(a, "赛马", "1", "100");
  banker.Stream();
  ScriptWinner(1);
  FailUpdatesOf(a);
  EXPECT_TRUE(Has(Run(banker, "赛马", "1", "100"), "'Red','错误','王五','','','赛马下注程序出错。'"));
  EXPECT_EQ(a.Stream(), "");
  EXPECT_EQ(Race().RaceCount, 9);
  // He placed the tenth bet himself, and his stake is back although the failure was in another
  // player's row; the nine earlier bets remain for the next try.
  EXPECT_EQ(Deposit(banker), 20700);
  StopFailing();
}

}  // namespace
}  // namespace jade
