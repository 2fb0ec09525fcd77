// Arena duels in room 3 of the sample site (duels on, the default keys): mounting, moves,
// rounds fired by the test, defeat, conceding and leaving, formal against practice, and
// the mended faults (the mode fixed at the start, a failed seating, no negative reward,
// statements before their lines, the one-second floor).
#include "actions/duel.h"

#include "actions/social_common.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/game.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

std::string Line(const std::string& colour, const std::string& kind, const std::string& speaker,
                 const std::string& target, const std::string& text) {
  return "parent.ShowSay('" + colour + "','" + kind + "','" + speaker + "','','" + target + "','" + text + "'";
}

TEST(PositionCovers, WholeCharacterSubstrings) {
  EXPECT_TRUE(PositionCovers("中盘", "中盘"));
  EXPECT_TRUE(PositionCovers("上中盘", "中盘"));
  EXPECT_FALSE(PositionCovers("上盘", "中盘"));
  EXPECT_FALSE(PositionCovers("上盘", ""));
  EXPECT_FALSE(PositionCovers("", "上盘"));
  // "啊啊" holds the bytes A1 B0 across its two characters, which are no character of it.
  EXPECT_FALSE(PositionCovers("\xB0\xA1\xB0\xA1", "\xA1\xB0"));
}

class DuelTest : public ::testing::Test {
 protected:
  static constexpr int kRoom = 3;

  void Arrive(Browser& b, const std::string& name, long long level = 2000, long long life = 1000) {
    b.Watch(name, kRoom, "T='1',N4=" + std::to_string(level) + ",N2=" + std::to_string(life));
    b.Slot().LastActive = 0;
  }
  // Lets time pass and runs a command; what the speaker's stream received.
  std::string Run(Browser& b, const std::string& word, const std::string& arg = "") {
    server_.clock.Advance(3);
    b.Command(word, arg);
    return b.Stream();
  }
  // 张三 and 李四 in the room, which is in the given mode.
  void ArriveBoth(Browser& a, Browser& b, bool formal) {
    Room3().FormalDuel = formal;
    Arrive(a, "张三");
    Arrive(b, "李四");
  }
  // Two duellists on the arena: a in seat 0, b in seat 1.
  void StartDuel(Browser& a, Browser& b, bool formal) {
    ArriveBoth(a, b, formal);
    Run(a, "比武");
    Run(b, "比武");
    a.Stream();
    ASSERT_TRUE(Arena().Full());
  }
  void Tick() {
    Arena().DuelRoundTimer().Fire();
    server_.Pump();
  }
  int SlotNumber(Browser& b) { return std::stoi(b.Cookie("cID")); }
  Room& Room3() { return server_.RoomAt(kRoom); }
  DuelArena& Arena() { return Room3().Part<DuelArena>(); }
  ArenaSeat& Seat(int i) { return Arena().Arena[static_cast<size_t>(i)]; }
  Database& Db() { return server_.game.Db(); }
  long long Y(Browser& b, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {b.Id()}).Int64(size_t{0});
  }
  std::string YText(Browser& b, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {b.Id()}).Text(size_t{0});
  }
  void SetRoomKey(const std::string& key, const std::string& value) { server_.SetRoomKey(kRoom, key, value); }
  ChatServer server_;
};

TEST_F(DuelTest, AFormalDuelFromMountingToDefeat) {
  Browser a(server_), b(server_);
  ArriveBoth(a, b, true);
  EXPECT_TRUE(Has(Run(a, "比武"), Line("Blue", "比武", "张三", "", "%1上台参加擂台比武，台下响起了阵阵的掌声、欢呼声。")));
  EXPECT_EQ(Seat(0).ID, a.Id());
  EXPECT_EQ(Seat(0).Power, 20);  // 2000 x 1 / 100
  EXPECT_EQ(a.State<social::Engagement>().action, "比武");
  EXPECT_EQ(a.State<social::Engagement>().partner, 0);
  EXPECT_TRUE(a.Slot().Protected);
  EXPECT_FALSE(Arena().DuelRoundTimer().Enabled());
  EXPECT_EQ(Y(a, "N2"), 1000);  // the stakes are taken when the duel starts

  std::string seen = Run(b, "比武");
  EXPECT_TRUE(Has(seen, Line("Blue", "比武", "张三", "李四", "%1与%2的比武现在开始，双方可以自由出招。"))) << WireToUtf8(seen);
  EXPECT_EQ(Y(a, "N2"), 500);
  EXPECT_EQ(Y(b, "N2"), 500);
  EXPECT_TRUE(b.Slot().Protected);
  EXPECT_EQ(Arena().DuelRound, 0);
  EXPECT_TRUE(Arena().DuelRoundTimer().Enabled());
  EXPECT_EQ(Arena().DuelRoundTimer().Interval(), 15000);
  a.Stream();

  // Round 1: 排山倒海 (attack, 中盘) against 铁门闩 (defence, 中盘) is parried.
  EXPECT_TRUE(Has(Run(a, "出招", "6"), Line("blue", "出招", "张三", "",
                                            "招名:排山倒海,类型:攻,位置:中盘,耗力:40,杀伤:120；当前体力:100,生命:500")));
  EXPECT_TRUE(Has(Run(b, "出招", "11"), "招名:铁门闩,类型:防,位置:中盘,耗力:10,化解:25；当前体力:100,生命:500"));
  Tick();
  EXPECT_TRUE(Has(a.Stream(), Line("blue", "回合1", "李四", "张三", "%1双臂横封，一招铁门闩挡住了%2")));
  EXPECT_EQ(Seat(0).Stamina, 100 - 25 + 25 - 40);
  EXPECT_EQ(Seat(1).Stamina, 100 + 25 - 10);
  EXPECT_EQ(Seat(0).Life, 500);
  EXPECT_EQ(Seat(1).Life, 500);
  EXPECT_EQ(Seat(0).MoveType, "");

  // Round 2: the same attack against no move knocks 李四 (with 100 life left) off.
  Seat(1).Life = 100;
  Run(a, "出招", "6");
  Tick();
  seen = a.Stream();
  EXPECT_TRUE(Has(seen, Line("blue", "回合2", "张三", "李四", "%1双掌齐出，掌力排山倒海般涌向%2")));
  EXPECT_TRUE(Has(seen, Line("blue", "比武", "张三", "李四",
                             "%2终因体力不支被%1打下了擂台<script>parent.DelUser(\\'李四\\')<\\/script>")))
      << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, Line("green", "比武", "李四", "", "%1退出比武。")));
  // The loser is put to rest and out of the room; the winner gets his duel life back.
  EXPECT_EQ(YText(b, "C11"), "眠");
  EXPECT_EQ(YText(b, "C7"), "被打下擂台");
  EXPECT_EQ(Y(b, "N11"), 0);
  EXPECT_FALSE(Room3().FindSlotByName("李四").has_value());
  EXPECT_EQ(Y(b, "N2"), 500);
  EXPECT_EQ(Y(a, "N2"), 1000);
  EXPECT_TRUE(Seat(0).Free());
  EXPECT_TRUE(Seat(1).Free());
  EXPECT_FALSE(Arena().DuelRoundTimer().Enabled());
  EXPECT_EQ(Arena().DuelRound, 2);
  EXPECT_FALSE(a.Slot().Protected);  // the duel's protection ends with it
}

struct RoundCase {
  const char* what;
  int move_a, move_b;  // Z.ID, 0 = no move
  long long life_a, life_b, stamina_a, stamina_b;  // after the round, from 500/500 and 100/100
  const char* line;                                // "" = no line this round
};

TEST_F(DuelTest, TheRoundTable) {
  // Power 20. 6: 攻 中盘 40/100; 4: 攻 中盘 15/40; 11: 防 中盘 10/25; 12: 防 下盘 10/20.
  const RoundCase cases[] = {
      {"attack against attack", 6, 4, 440, 380, 85, 110, "'张三','','李四','%1双掌齐出"},
      {"both defend", 11, 12, 500, 500, 115, 115, "'张三','','李四','%1和%2双方互防。'"},
      {"no moves", 0, 0, 500, 500, 125, 125, "'张三','','李四','%1和%2双方互防。'"},
      {"attack against nothing", 6, 0, 500, 380, 85, 125, "'张三','','李四','%1双掌齐出"},
      {"nothing against attack", 0, 4, 440, 500, 125, 110, "'李四','','张三','%1一记黑虎掏心"},
      {"parried", 6, 11, 500, 500, 60, 115, "'李四','','张三','%1双臂横封"},
      {"parried the other way", 11, 4, 500, 500, 115, 85, "'张三','','李四','%1双臂横封"},
      {"defence at another position", 6, 12, 500, 380, 85, 115, "'张三','','李四','%1双掌齐出"},
      {"defence against nothing", 11, 0, 500, 500, 115, 125, ""},
      {"nothing against defence", 0, 12, 500, 500, 125, 115, ""},
  };
  Browser a(server_), b(server_);
  StartDuel(a, b, false);
  for (const RoundCase& c : cases) {
    for (int i : {0, 1}) {
      Seat(i).Life = 500;
      Seat(i).Stamina = 100;
    }
    if (c.move_a) Arena().PlayMove(SlotNumber(a), c.move_a);
    if (c.move_b) Arena().PlayMove(SlotNumber(b), c.move_b);
    a.Stream();
    Tick();
    std::string seen = a.Stream();
    EXPECT_EQ(Seat(0).Life, c.life_a) << c.what;
    EXPECT_EQ(Seat(1).Life, c.life_b) << c.what;
    EXPECT_EQ(Seat(0).Stamina, c.stamina_a) << c.what;
    EXPECT_EQ(Seat(1).Stamina, c.stamina_b) << c.what;
    if (*c.line) {
      EXPECT_TRUE(Has(seen, "'blue','回合" + std::to_string(Arena().DuelRound) + "'," + c.line)) << c.what;
    } else {
      EXPECT_FALSE(Has(seen, "回合")) << c.what;
    }
  }
}

TEST_F(DuelTest, MountingIsRefused) {
  struct Case {
    const char* what;
    const char* update;  // applied to the speaker's row before he tries
    const char* text;
  } cases[] = {
      {"not a member", "update Y set T='0' where ID=?", "仅会员可以参加比武。"},
      {"too weak", "update Y set N4=1099 where ID=?", "你的修行太低，上不了擂台。"},
      {"too little life", "update Y set N2=499 where ID=?", "你的生命不够。"},
      {"a stale session", "update Y set C7='释放' where ID=?", "你未正常登录，请退出重新登录。"},
  };
  Browser a(server_);
  Arrive(a, "张三");
  for (const Case& c : cases) {
    Db().Execute("update Y set T='1',N4=1100,N2=500,C7=? where ID=?", {a.Slot().Token, a.Id()});
    Db().Execute(c.update, {a.Id()});
    EXPECT_TRUE(Has(Run(a, "比武"), Line("red", "提示", "张三", "", c.text))) << c.what;
    EXPECT_TRUE(Seat(0).Free()) << c.what;
  }
  // Exactly the least strength and life mount.
  Db().Execute("update Y set T='1',N4=1100,N2=500,C7=? where ID=?", {a.Slot().Token, a.Id()});
  EXPECT_TRUE(Has(Run(a, "比武"), "上台参加擂台比武"));
  EXPECT_TRUE(Has(Run(a, "比武"), Line("red", "提示", "张三", "", "你已经在擂台上了。")));

  Browser b(server_), c(server_);
  Arrive(b, "李四");
  Arrive(c, "王五");
  Run(b, "比武");
  EXPECT_TRUE(Has(Run(c, "比武"), Line("red", "提示", "王五", "", "当前擂台已经有人在比武了。")));

  Browser d(server_);
  d.RegisterAndLogin("赵六");
  d.Enter(1);
  d.OpenStream(1);
  d.Stream();
  server_.RoomAt(1).Slot(std::stoi(d.Cookie("cID"))).LastActive = 0;
  server_.clock.Advance(3);
  d.Command("比武");
  EXPECT_TRUE(Has(d.Stream(), Line("red", "提示", "赵六", "", "该室不允许比武。")));
}

TEST_F(DuelTest, MovesAreRefused) {
  Browser a(server_), b(server_);
  ArriveBoth(a, b, false);
  EXPECT_TRUE(Has(Run(a, "出招"), Line("red", "提示", "张三", "", "命令格式错误，正确格式是：/比试 招式ID号")));
  EXPECT_TRUE(Has(Run(a, "出招", "6"), Line("red", "提示", "张三", "", "你不是比武者，不能出招！")));
  Run(a, "比武");
  EXPECT_TRUE(Has(Run(a, "出招", "6"), Line("red", "提示", "张三", "", "比武未开始，不能出招！")));
  Run(b, "比武");
  EXPECT_TRUE(Has(Run(a, "出招", "99"), Line("Red", "提示", "张三", "", "该招式不存在。")));
  EXPECT_TRUE(Has(Run(a, "出招", "abc"), "该招式不存在。"));
  Seat(0).Stamina = 39;
  EXPECT_TRUE(Has(Run(a, "出招", "6"), Line("blue", "提示", "张三", "", "体力不足，不能出招。")));
  EXPECT_EQ(Seat(0).MoveType, "");
  // A later move replaces the first.
  Run(a, "出招", "4");
  Run(a, "出招", "7");
  EXPECT_EQ(Seat(0).MovePosition, "下盘");
  EXPECT_EQ(Seat(0).MovePower, 35 + 20);
  Db().Execute("drop table Z");
  EXPECT_TRUE(Has(Run(a, "出招", "6"), Line("Red", "错误", "张三", "", "调用出招程序时出错。")));
}

TEST_F(DuelTest, AConcessionLosesTheStakeByDefault) {
  Browser a(server_), b(server_);
  StartDuel(a, b, true);
  EXPECT_TRUE(Has(Run(a, "认输"), Line("green", "比武", "张三", "", "%1退出比武。")));
  EXPECT_TRUE(Seat(0).Free());
  EXPECT_FALSE(a.Slot().Protected);
  EXPECT_EQ(a.State<social::Engagement>().action, "比武");
  EXPECT_FALSE(Has(Run(a, "认输"), "退出比武"));  // no duellist any more: nothing
  Tick();
  EXPECT_TRUE(Has(b.Stream(), Line("Blue", "比武", "李四", "", "因对方逃离擂台，%1获胜。")));
  EXPECT_EQ(Y(b, "N2"), 1000);  // 500 staked, 500 back
  EXPECT_EQ(Y(a, "N2"), 500);   // the stake is lost ...
  EXPECT_EQ(YText(a, "C11"), "无");  // ... but not the freedom
  EXPECT_TRUE(Room3().FindSlotByName("张三").has_value());
  EXPECT_TRUE(Seat(1).Free());
  EXPECT_FALSE(b.Slot().Protected);
  EXPECT_EQ(Arena().DuelRound, -1);
  EXPECT_FALSE(Arena().DuelRoundTimer().Enabled());
}

TEST_F(DuelTest, LeavingTheRoomMidDuel) {
  Browser a(server_), b(server_);
  StartDuel(a, b, true);
  Run(b, "退出");
  EXPECT_TRUE(Has(a.Stream(), Line("green", "比武", "李四", "", "%1退出比武。")));
  EXPECT_TRUE(Seat(1).Free());
  Tick();
  EXPECT_TRUE(Has(a.Stream(), "因对方逃离擂台，%1获胜。"));
  EXPECT_EQ(Y(a, "N2"), 1000);
  EXPECT_EQ(Y(b, "N2"), 500);
  // An empty arena at a tick only stops the timer.
  Arena().DuelRoundTimer().Start();
  Tick();
  EXPECT_FALSE(Arena().DuelRoundTimer().Enabled());
  EXPECT_EQ(Arena().DuelRound, -1);
}

TEST_F(DuelTest, APracticeDuelWritesNothing) {
  Browser a(server_), b(server_);
  StartDuel(a, b, false);
  EXPECT_FALSE(a.Slot().Protected);
  EXPECT_FALSE(b.Slot().Protected);
  EXPECT_EQ(Y(a, "N2"), 1000);
  Seat(1).Life = 10;
  Arena().PlayMove(SlotNumber(a), 6);
  Tick();
  std::string seen = a.Stream();
  EXPECT_TRUE(Has(seen, Line("blue", "比武", "张三", "李四", "%2终因体力不支被%1打下了擂台"))) << WireToUtf8(seen);
  EXPECT_TRUE(Room3().FindSlotByName("李四").has_value());
  EXPECT_EQ(Y(a, "N2"), 1000);
  EXPECT_EQ(Y(b, "N2"), 1000);
  EXPECT_EQ(YText(b, "C11"), "无");
  EXPECT_TRUE(Seat(0).Free() && Seat(1).Free());
  EXPECT_FALSE(Arena().DuelRoundTimer().Enabled());
}

TEST_F(DuelTest, TheModeIsTheOneTheDuelStartedIn) {
  // Formal at the start, practice at the end: the defeat is still formal.
  Browser a(server_), b(server_);
  StartDuel(a, b, true);
  Room3().FormalDuel = false;
  Seat(1).Life = 10;
  Arena().PlayMove(SlotNumber(a), 6);
  Tick();
  EXPECT_EQ(YText(b, "C11"), "眠");
  EXPECT_EQ(Y(a, "N2"), 1000);
  EXPECT_FALSE(a.Slot().Protected);

  // Practice at the start, formal at the end: nothing is written.
  Browser c(server_);
  Arrive(c, "王五");
  Room3().FormalDuel = true;
  Run(a, "比武");
  EXPECT_TRUE(a.Slot().Protected);
  Room3().FormalDuel = false;
  Run(c, "比武");
  EXPECT_FALSE(a.Slot().Protected);  // the duel starts as practice
  Room3().FormalDuel = true;
  Seat(1).Life = 10;
  Arena().PlayMove(SlotNumber(a), 6);
  Tick();
  EXPECT_TRUE(Seat(0).Free());
  EXPECT_EQ(Y(a, "N2"), 1000);
  EXPECT_EQ(Y(c, "N2"), 1000);
  EXPECT_EQ(YText(c, "C11"), "无");
  EXPECT_FALSE(a.Slot().Protected);
  EXPECT_FALSE(c.Slot().Protected);
}

TEST_F(DuelTest, AFailedSeatingLeavesTheArenaOpen) {
  Browser a(server_), b(server_);
  ArriveBoth(a, b, true);
  Run(a, "比武");
  b.Stream();
  Db().Execute("CREATE TRIGGER no_stakes BEFORE UPDATE OF N2 ON Y BEGIN SELECT RAISE(ABORT, 'no stakes'); END");
  std::string seen = Run(b, "比武");
  EXPECT_TRUE(Has(seen, Line("Red", "错误", "", "", "调用参加比武程序时出错。"))) << WireToUtf8(seen);
  EXPECT_FALSE(Has(seen, "上台参加擂台比武"));
  EXPECT_TRUE(Seat(1).Free());
  EXPECT_FALSE(b.Slot().Protected);
  EXPECT_EQ(Seat(0).ID, a.Id());
  EXPECT_FALSE(Arena().DuelRoundTimer().Enabled());
  // A stake whose result would not fit 32 bits is refused alike; nothing is taken.
  Db().Execute("DROP TRIGGER no_stakes");
  Db().Execute("update Y set N2=-2147483600 where ID=?", {a.Id()});
  EXPECT_TRUE(Has(Run(b, "比武"), Line("red", "提示", "李四", "", "数目太大，无法办理。")));
  EXPECT_TRUE(Seat(1).Free());
  EXPECT_EQ(Y(b, "N2"), 1000);
  Db().Execute("update Y set N2=1000 where ID=?", {a.Id()});
  EXPECT_TRUE(Has(Run(b, "比武"), "比武现在开始"));
  EXPECT_EQ(Y(a, "N2"), 500);
  EXPECT_EQ(Y(b, "N2"), 500);
}

TEST_F(DuelTest, BothKnockedDownTheFirstSeatLosesAndNoNegativeReward) {
  Browser a(server_), b(server_);
  StartDuel(a, b, true);
  Seat(0).Life = 50;
  Seat(1).Life = 60;
  Arena().PlayMove(SlotNumber(a), 6);  // 120
  Arena().PlayMove(SlotNumber(b), 6);
  Tick();
  EXPECT_EQ(YText(a, "C11"), "眠");
  EXPECT_EQ(YText(b, "C11"), "无");
  EXPECT_EQ(Y(b, "N2"), 500);  // life -60 gives back nothing, takes nothing
  EXPECT_TRUE(Room3().FindSlotByName("李四").has_value());
}

TEST_F(DuelTest, AFailedLoserStatementSaysNothingAndEndsTheDuel) {
  SetRoomKey("BW_Base_SM", "500\nBiWuSQL=no_such_column=1");
  Browser a(server_), b(server_);
  StartDuel(a, b, true);
  Seat(1).Life = 10;
  Arena().PlayMove(SlotNumber(a), 6);
  Tick();
  EXPECT_FALSE(Has(a.Stream(), "打下了擂台"));
  EXPECT_TRUE(Room3().FindSlotByName("李四").has_value());
  EXPECT_EQ(Y(a, "N2"), 1000);
  EXPECT_TRUE(Seat(0).Free() && Seat(1).Free());
  EXPECT_FALSE(Arena().DuelRoundTimer().Enabled());
}

TEST_F(DuelTest, TheRoundIntervalIsAtLeastOneSecond) {
  SetRoomKey("BW_Interval", "0");
  EXPECT_EQ(Arena().DuelRoundTimer().Interval(), 1000);
  SetRoomKey("BW_Interval", "7");
  EXPECT_EQ(Arena().DuelRoundTimer().Interval(), 7000);
  // With duels off the keys and the interval keep their values.
  SetRoomKey("BiWu", "0\nBW_Interval=3");
  EXPECT_EQ(Arena().DuelRoundTimer().Interval(), 7000);
}

TEST_F(DuelTest, ADuellistWhoChangesRoomsLeavesTheProtectionBehind) {
  Browser a(server_), b(server_);
  ArriveBoth(a, b, true);
  Run(a, "比武");
  ASSERT_TRUE(a.Slot().Protected);
  server_.clock.Advance(server_.game.settings.ChangeRoom);
  Run(a, "换房", "聚贤大厅");
  EXPECT_TRUE(Has(b.Stream(), Line("green", "比武", "张三", "", "%1退出比武。")));
  EXPECT_TRUE(Seat(0).Free());
  std::optional<int> there = server_.RoomAt(1).FindSlotByName("张三");
  ASSERT_TRUE(there.has_value());
  EXPECT_FALSE(server_.RoomAt(1).Slot(*there).Protected);
}

}  // namespace
}  // namespace jade
