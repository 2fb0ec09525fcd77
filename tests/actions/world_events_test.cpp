// The room's world events with scripted draws: the generator is seeded with a seed whose
// draws pick the wanted row, and the expected amounts come from a twin seeded alike.
#include "actions/world_events.h"

#include <functional>

#include "actions/hunting_fishing.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/game.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

// Events are forced by choosing a seed, not by replacing the generator. Script seeds the server
// and twin_ alike, Tick runs one event, and the test then draws from twin_ to learn the amounts
// the server drew. This only works while the tests draw with the same bounds and in the same order
// as the event code.
class WorldEventsTest : public ::testing::Test {
 protected:
  void Arrive(Browser& b, const std::string& name) {
    b.Watch(name, 1);
    b.Slot().AgeDays = 100;
    b.Slot().LastActive = 0;
  }
  int SlotNumber(Browser& b) { return std::stoi(b.Cookie("cID")); }
  Room& Room1() { return server_.RoomAt(1); }
  WorldEvents& Events() { return Room1().Part<WorldEvents>(); }
  long long Query(const std::string& sql) { return server_.game.Db().Query(sql).Int64(size_t{0}); }
  long long Y(Browser& b, const std::string& column) {
    return Query("select " + column + " from Y where ID=" + std::to_string(b.Id()));
  }
  // Seeds the generator with the first seed whose draws satisfy wanted; twin_ is left
  // just after those draws, to give the ones that follow.
  void Script(const std::function<bool(Random&)>& wanted) {
    // Runs until a seed fits, so a condition that can never be met would hang the test. The
    // condition is called again on twin_ and must therefore depend on its draws alone. An accepted
    // seed has to go through every draw the event makes up to that point, or twin_ falls out of
    // step.
    for (uint64_t seed = 1;; ++seed) {
      Random probe(seed);
      if (!wanted(probe)) continue;
      server_.random.Seed(seed);
      twin_.Seed(seed);
      wanted(twin_);
      return;
    }
  }
  // c in [low, high] and s the given slot, for a room whose InUseBound is bound.
  void ScriptEvent(int low, int high, int slot) {
    // Read when the event is scripted: visitors must arrive or leave before this call, since
    // another bound would turn the same seed into another slot.
    int bound = Room1().InUseBound();
    Script([=](Random& r) {
      int c = r.Below(600);
      return c >= low && c <= high && r.Below(bound) == slot;
    });
  }
  // Calls the handler directly instead of waiting for its timer, then pumps so that the lines
  // reach the browsers before the test reads them.
  void Tick() {
    server_.clock.Advance(1);
    Events().OnWorldEventTick();
    server_.Pump();
  }
  void SetRoomKey(const std::string& key, const std::string& value) { server_.SetRoomKey(1, key, value); }
  // A dead character old enough to be reused, the robber allowed, and a draw that
  // brings it into the free slot 0; its strength is the one of a living character <= a.
  void BringRobber(Browser& a) {
    Browser dead(server_);
    dead.RegisterAndLogin("亡者");
    server_.game.Db().Execute("update Y set C11='死',D2=1 where ID=?", {dead.Id()});
    server_.game.Db().Execute("update Y set C11='无',N1=100000,N2=50000 where ID<=?", {a.Id()});
    server_.game.stats.highest_character_id = a.Id();
    SetRoomKey("NPC", "1");
    ScriptEvent(401, 599, 0);
    Tick();
  }
  ChatServer server_;
  // The starting seed does not matter, because Script sets it before a test draws from it.
  Random twin_{0};
};

// The first world event is due after 61 seconds and the first bite 5 seconds later. After that the
// wait is drawn anew each time, from 60 to 119 seconds.
TEST_F(WorldEventsTest, FirstIntervalThenRandomIntervals) {
  EXPECT_EQ(Events().WorldEventTimer().Interval(), (60 + 1) * 1000);
  EXPECT_EQ(Events().FishBiteTimer().Interval(), (60 + 1) * 1000 + 5000);
  EXPECT_TRUE(Events().FishBiteTimer().Enabled());
  // Accepts the first seed without drawing, so twin_ stands at the very start and the test has to
  // consume c itself.
  Script([](Random&) { return true; });
  Tick();
  twin_.Below(600);  // c; an empty room draws nothing more before the new interval
  EXPECT_EQ(Events().WorldEventTimer().Interval(), (twin_.Below(60) + 60) * 1000);
}

// The find is the next draw after c and the slot, 0 to 199 silver. The %2 goes out as it stands,
// with the name as a separate argument of ShowSay.
TEST_F(WorldEventsTest, AVisitorFindsSilver) {
  Browser a(server_);
  Arrive(a, "张三");
  long long before = Y(a, "N6");
  ScriptEvent(1, 100, SlotNumber(a));
  Tick();
  int r = twin_.Below(200);
  EXPECT_EQ(Y(a, "N6"), before + r);
  std::string seen = a.Stream();
  EXPECT_TRUE(Has(seen, "parent.ShowSay('blue','运气','','','张三','%2看见地上有一个包裹，打开一看，“哇”里面是" +
                            std::to_string(r) + "两银子'"))
      << WireToUtf8(seen);
}

TEST_F(WorldEventsTest, AVisitorIsKnockedDown) {
  Browser a(server_);
  Arrive(a, "张三");
  long long before = Y(a, "N2");
  ScriptEvent(151, 300, SlotNumber(a));
  Tick();
  int r = twin_.Below(200);
  EXPECT_EQ(Y(a, "N2"), before - r);
  EXPECT_TRUE(Has(a.Stream(), "'red','运气','','','张三','%2被人撞了一下摔倒了。损伤生命" + std::to_string(r) + "点'"));
}

TEST_F(WorldEventsTest, SilverFallsToTheFloor) {
  Browser a(server_);
  Arrive(a, "张三");
  // Starts above zero to show that the fallen silver is added to what already lies there.
  Room1().GroundSilver = 7;
  ScriptEvent(101, 150, SlotNumber(a));
  Tick();
  EXPECT_EQ(Room1().GroundSilver, 7 + twin_.Below(500));
  EXPECT_TRUE(Has(a.Stream(), "'blue','丢钱','','','','江湖恶人把抢来的一大把银两扔到了地上，然后哈哈大笑。'"));
}

// Membership has to change in both the slot and the character's row, so both are checked.
TEST_F(WorldEventsTest, ATemporaryMembership) {
  Browser a(server_);
  Arrive(a, "张三");
  a.Slot().IsMember = false;
  ScriptEvent(0, 0, SlotNumber(a));
  Tick();
  EXPECT_TRUE(a.Slot().IsMember);
  EXPECT_EQ(server_.game.Db().Query("select T from Y where ID=?", {a.Id()}).Text(size_t{0}), "1");
  EXPECT_TRUE(Has(a.Stream(), "'一阵紫气吹过，%2感觉到有股无穷的力量在聚集。'"));
}

struct FixedEvent {
  int c;
  int repute;
  bool member;
  long long n1, n2, n5, n6, n9;  // after N1=10000,N2=10000,N5=1000,N6=500,N9=10
  const char* line;
};

// Each event meets the condition it needs: repute 1 for the good deeds 311 and 313, repute 0 for
// 312 and 318, membership for 321. The beating, for instance, takes N1 and N2 from 10000 to 9000
// and N5 from 1000 to 970.
TEST_F(WorldEventsTest, TheFixedEventsOfAVisitor) {
  const FixedEvent events[] = {
      {311, 1, false, 15000, 10000, 1000, 500, 10, "'blue','善人','','','张三','青石善人给%2传授内力5000点'"},
      {312, 0, false, 9000, 9000, 970, 500, 10,
       "'red','恶人','','','张三','%2不知道怎么得罪了江湖恶人被他一顿毒打，身受重伤'"},
      {313, 1, false, 12500, 12500, 1000, 500, 10, "'blue','传闻','','','张三','%2得到世外高人的指点，武功大增。'"},
      {318, 0, false, 10000, 10000, 1000, 0, 10, "'red','恶人','','','张三','江湖恶人把%2钱洗劫一空'"},
      {321, 0, true, 10000, 10000, 1000, 500, 15, "'red','技能','','','张三','%2得到青石善人传授，技能上升5点。'"},
  };
  Browser a(server_);
  Arrive(a, "张三");
  for (const FixedEvent& e : events) {
    // Puts the numbers back before each event, so the expected values do not depend on the order
    // of the table.
    server_.game.Db().Execute("update Y set N1=10000,N2=10000,N5=1000,N6=500,N9=10 where ID=?", {a.Id()});
    a.Slot().Repute = e.repute;
    a.Slot().IsMember = e.member;
    ScriptEvent(e.c, e.c, SlotNumber(a));
    Tick();
    EXPECT_EQ(Y(a, "N1"), e.n1) << e.c;
    EXPECT_EQ(Y(a, "N2"), e.n2) << e.c;
    EXPECT_EQ(Y(a, "N5"), e.n5) << e.c;
    EXPECT_EQ(Y(a, "N6"), e.n6) << e.c;
    EXPECT_EQ(Y(a, "N9"), e.n9) << e.c;
    EXPECT_TRUE(Has(a.Stream(), e.line)) << e.c;
  }
}

// Event 311 wants repute. Without it the visitor gains nothing, and the same draw brings a beast
// instead.
TEST_F(WorldEventsTest, AFailedConditionFallsThroughToTheBeast) {
  Browser a(server_);
  Arrive(a, "张三");
  a.Slot().Repute = 0;
  long long n1 = Y(a, "N1");
  ScriptEvent(311, 311, SlotNumber(a));
  Tick();
  EXPECT_EQ(Y(a, "N1"), n1);
  EXPECT_TRUE(Events().beast.Present());
}

TEST_F(WorldEventsTest, MedicineIsRestockedAndBoughtUp) {
  Browser a(server_);
  Arrive(a, "张三");
  const std::string stock = "select sum(N1) from W where C1='药品'";
  long long kinds = Query("select count(*) from W where C1='药品'");
  long long before = Query(stock);
  ScriptEvent(301, 305, SlotNumber(a));
  Tick();
  EXPECT_EQ(Query(stock), before + 10 * kinds);
  EXPECT_TRUE(Has(a.Stream(), "<b>青石善人为了救民于水火，制作了大量的药品(每种10个)。</b>"));
  // An odd stock shows the rounding: 9 of each kind become 4.
  server_.game.Db().Execute("update W set N1=9 where C1='药品'");
  ScriptEvent(322, 322, SlotNumber(a));
  Tick();
  EXPECT_EQ(Query(stock), 4 * kinds);
  EXPECT_TRUE(Has(a.Stream(), "<b>江湖恶人为了垄断药品市场，开始大量收购药品。</b>"));
}

// A high c with a visitor in the drawn slot brings a beast, chosen as a row number in ID order.
// When the drawn slot is empty and c is at most 400, a further draw picks the visitor that the
// beast bites.
TEST_F(WorldEventsTest, ABeastComesAndBites) {
  Browser a(server_);
  Arrive(a, "张三");
  ScriptEvent(400, 599, SlotNumber(a));
  Tick();
  int row = twin_.Below(static_cast<int>(Query("select count(*) from B")));
  auto b = server_.game.Db().Query("select * from B order by ID");
  b.Skip(static_cast<size_t>(row));
  EXPECT_EQ(Events().beast.name, b.Text("C1"));
  EXPECT_TRUE(Has(a.Stream(), "'red','猛兽','','','','" + b.Text("C2") + "'"));
  // In the quiet branch (slot 0 is free) the beast bites the visitor.
  long long life = Y(a, "N2");
  int bound = Room1().InUseBound();
  int slot = SlotNumber(a);
  // Three draws in the server's order: c, the empty slot 0, then the victim.
  Script([=](Random& r) { return r.Below(600) <= 400 && r.Below(bound) == 0 && r.Below(bound) == slot; });
  Tick();
  EXPECT_EQ(Y(a, "N2"), life - b.Int64("N2"));
  EXPECT_TRUE(Has(a.Stream(), "'red','猛兽','','','张三','" + b.Text("C3") + "'"));
}

TEST_F(WorldEventsTest, AnEmptyBeastTableBringsNoBeast) {
  Browser a(server_);
  Arrive(a, "张三");
  server_.game.Db().Execute("delete from B");
  ScriptEvent(400, 599, SlotNumber(a));
  Tick();
  EXPECT_FALSE(Events().beast.Present());
  EXPECT_FALSE(Has(a.Stream(), "猛兽"));
}

// Takes one robber through its whole stay. It gets a fresh token that is stored in its row as
// well, yet the token opens no page. With c above 400 and an empty slot drawn, it attacks the
// visitor picked by the next draw.
TEST_F(WorldEventsTest, TheRobberArrivesAttacksAndComesBackAnew) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  BringRobber(a);
  Visitor& robber = Room1().Slot(0);
  ASSERT_TRUE(robber.IsRobber);
  EXPECT_EQ(Room1().NpcSlot, 0);
  EXPECT_EQ(robber.Name, "robber");
  EXPECT_EQ(robber.Token.size(), 18u);
  auto row = server_.game.Db().Query("select C1,C7,C8 from Y where ID=?", {robber.ID});
  EXPECT_EQ(row.Text("C7"), robber.Token);
  EXPECT_EQ(row.Text("C1"), "KillMe");
  EXPECT_EQ(row.Text("C8"), "NPC");
  EXPECT_TRUE(Has(b.Stream(), "parent.AddUser('robber','男', 'NPC', '无恶不做', '无', '混世魔王2002', '30','10',"));

  // Its slot makes no requests, not even with its own token.
  Browser thief(server_);
  thief.Cookie("cID") = "0";
  thief.Cookie("Rnd") = robber.Token;
  EXPECT_FALSE(Has(thief.Get(server_.RoomPort(1), "/Connect.xsl").body, "parent.MyName"));

  // With slot 1 free the robber attacks the visitor in slot 2.
  std::string first_token = robber.Token;
  Room1().ReleaseSlot(SlotNumber(a));
  // Taken after the release, because freeing a slot can change the bound the server draws with.
  int bound = Room1().InUseBound();
  int target = SlotNumber(b);
  Script([=](Random& r) {
    return r.Below(600) > 400 && r.Below(bound) == 1 && r.Below(bound) == target;
  });
  Tick();
  std::string seen = b.Stream();
  EXPECT_TRUE(Has(seen, "parent.ShowSay('Red','攻击','robber','男','李四','")) << WireToUtf8(seen);
  int n = twin_.Below(30) + 1;
  // Numbers above 20 are shifted by 10: 20 stays 20, 21 becomes 31 and 30 becomes 40, so 21 to 30
  // are never used.
  EXPECT_EQ(Room1().Slot(0).MartialArt, std::to_string(n > 20 ? n + 10 : n));

  // Once it is gone the next draw brings a new robber with a new token.
  Room1().ReleaseSlot(0);
  EXPECT_FALSE(Events().RobberPresent());
  ScriptEvent(401, 599, 0);
  Tick();
  ASSERT_TRUE(Room1().Slot(0).IsRobber);
  EXPECT_NE(Room1().Slot(0).Token, first_token);
}

TEST_F(WorldEventsTest, TheRobberStrikesBackAtItsAttacker) {
  Browser a(server_);
  Arrive(a, "张三");
  BringRobber(a);
  ASSERT_TRUE(Room1().Slot(0).IsRobber);
  // Enough life for the robber to outlast the blow; one that died could not strike back.
  server_.game.Db().Execute("update Y set N1=1000000,N2=1000000,N4=100000 where ID=?", {Room1().Slot(0).ID});
  server_.game.Db().Execute("update Y set N1=100000,N4=1000 where ID=?", {a.Id()});
  a.Slot().MartialArt = "0,1";
  long long life = Y(a, "N2");
  server_.clock.Advance(3);
  a.Command("攻击", "1", "", "robber");
  server_.Pump();
  std::string seen = a.Stream();
  EXPECT_TRUE(Has(seen, "parent.ShowSay('Red','攻击','张三','男','robber','")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, "parent.ShowSay('Red','攻击','robber','男','张三','")) << WireToUtf8(seen);
  EXPECT_LT(Y(a, "N2"), life) << WireToUtf8(seen);
  EXPECT_TRUE(Events().RobberPresent());
}

TEST_F(WorldEventsTest, TheRobberIsKilled) {
  Browser a(server_);
  Arrive(a, "张三");
  BringRobber(a);
  ASSERT_TRUE(Room1().Slot(0).IsRobber);
  int id = Room1().Slot(0).ID;
  server_.game.Db().Execute("update Y set N2=1 where ID=?", {id});
  server_.game.Db().Execute("update Y set N1=100000,N4=1000 where ID=?", {a.Id()});
  a.Slot().MartialArt = "0,1";
  server_.clock.Advance(3);
  std::string seen = a.Command("攻击", "1", "", "robber").body;
  server_.Pump();
  seen += a.Stream();
  EXPECT_TRUE(Has(seen, "两腿一蹬——死了")) << WireToUtf8(seen);
  EXPECT_FALSE(Events().RobberPresent());
  EXPECT_EQ(server_.game.Db().Query("select C11 from Y where ID=?", {id}).Text(size_t{0}), "败");
  EXPECT_EQ(Y(a, "N18"), 1);
}

// With W gone the restocking statement fails. The visitors see the error line and not the
// announcement, and the timer still gets a new interval, so one failure does not end the events.
TEST_F(WorldEventsTest, AFailedStatementIsReportedInsteadOfTheEvent) {
  Browser a(server_);
  Arrive(a, "张三");
  server_.game.Db().Execute("drop table W");
  ScriptEvent(301, 305, SlotNumber(a));
  Tick();
  std::string seen = a.Stream();
  EXPECT_TRUE(Has(seen, "'red','错误','','','','在产生运气时发生内部错误。'")) << WireToUtf8(seen);
  EXPECT_FALSE(Has(seen, "青石善人"));
  EXPECT_GE(Events().WorldEventTimer().Interval(), 60000);  // re-armed all the same
}

// With both settings at zero the interval would be nothing; it is held at 1000 milliseconds,
// before a tick as well as after one.
TEST_F(WorldEventsTest, NoTimerTicksMoreOftenThanOnceASecond) {
  server_.game.settings.BaseInterval = 0;
  SetRoomKey("Interval", "0");
  EXPECT_EQ(Events().WorldEventTimer().Interval(), 1000);
  Tick();
  EXPECT_EQ(Events().WorldEventTimer().Interval(), 1000);
}

TEST_F(WorldEventsTest, NoFishingNoBites) {
  SetRoomKey("Fishing", "0");
  EXPECT_FALSE(Events().FishBiteTimer().Enabled());
}

TEST_F(WorldEventsTest, FishBiteOrLinesBreak) {
  Browser a(server_);
  Arrive(a, "张三");
  a.State<FishingLine>().state = FishingLine::kWaiting;
  Script([](Random& r) { return r.Below(2) == 0; });
  Events().OnFishBiteTick();
  server_.Pump();
  bool bite = twin_.Below(6) < 5;
  EXPECT_EQ(a.State<FishingLine>().state, bite ? Room1().Now() : 0);
  EXPECT_TRUE(Has(a.Stream(), bite ? "你鱼竿上的浮标有一些动静，可能是鱼儿上钩了。" : "你一不小心，把鱼线弄断了。"));
}

}  // namespace
}  // namespace jade
