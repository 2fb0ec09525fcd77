// Combat: the formulas as tables with the draws given, then 攻击, 偷钱, 捉贼 and detention
// in a room with the clock pinned and the generator seeded (each expected draw is taken
// from a generator seeded alike).
#include "actions/combat.h"
#include "actions/detention.h"
#include "actions/social_common.h"

#include "actions/theft.h"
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
// Formulas

struct DamageCase {
  const char* what;
  int mode;
  ArtStats art;
  int strength;
  FighterStats attacker, target;
  bool npc;
  int64_t cost, damage;
};

TEST(CombatFormulas, CostAndDamage) {
  const DamageCase cases[] = {
      {"strength mode", 5, {"", 100, 50, 0}, 3, {400, 0, 10}, {200, 0, 5}, false, 300, 405},
      {"defence down to the art's floor", 5, {"", 100, 50, 0}, 1, {0, 0, 0}, {900, 0, 0}, false, 100, 50},
      {"an NPC's floor is 1000", 5, {"", 100, 50, 0}, 1, {0, 0, 0}, {900, 0, 0}, true, 100, 1000},
      {"halves truncate toward zero", 5, {"", 0, -100, 0}, 1, {-3, 0, 0}, {3, 0, 0}, false, 0, -2},
      {"other mode", 1, {"", 100, 5, 0}, 0, {480, 10000, 20}, {200, 0, 0}, false, 0, 20},
      {"other mode, negative", 1, {"", 100, -10, 0}, 0, {0, 0, 0}, {30, 0, 0}, false, 0, -1},
      {"64-bit, no wrap", 5, {"", 2000000000, 0, 0}, 10, {0, 0, 0}, {0, 0, 0}, false, 20000000000, 20000000000},
  };
  for (const DamageCase& c : cases) {
    EXPECT_EQ(AttackCost(c.mode, c.art, c.strength), c.cost) << c.what;
    EXPECT_EQ(AttackDamage(c.mode, c.art, c.strength, c.attacker, c.target, c.npc), c.damage) << c.what;
  }
}

TEST(CombatFormulas, LootReputeAndAura) {
  struct {
    int64_t silver, deposit, loot;
  } loots[] = {{100, 50, 125}, {100, 1, 100}, {100, 0, 100}, {-30, -100, -30}, {2000000000, 2000000000, 3000000000}};
  for (const auto& l : loots) EXPECT_EQ(KillLoot(l.silver, l.deposit), l.loot) << l.silver << " " << l.deposit;
  struct {
    int64_t killer, victim, after;
  } reputes[] = {{5, 9, 9}, {7, 7, 8}, {9, 5, 9}, {2147483647, 2147483647, 2147483648}};
  for (const auto& r : reputes) EXPECT_EQ(ReputeAfterKill(r.killer, r.victim), r.after);
  EXPECT_EQ(KillingAuraChange(1500, true), -3);
  EXPECT_EQ(KillingAuraChange(1500, false), 5);
}

TEST(CombatFormulas, StealTerms) {
  struct {
    int64_t thief, victim;
    int djc;
    int64_t term;
  } terms[] = {{1000, 200, 100, 8}, {5000, 0, 100, 20}, {0, 1000, 100, -10}, {1000, 0, 0, 0}, {1000, 0, -5, 0}};
  for (const auto& t : terms) EXPECT_EQ(StealLevelTerm(t.thief, t.victim, t.djc), t.term) << t.djc;
  EXPECT_EQ(StealPercentage(5), 30);
  EXPECT_EQ(StealPercentage(150), 99);
  EXPECT_EQ(StealPercentage(50), 50);
}

// ---------------------------------------------------------------------------------------
// In a room

class CombatTest : public ::testing::Test {
 protected:
  // An adult visitor of room 1 whose grace after entering is over.
  void Arrive(Browser& b, const std::string& name, int room = 1) {
    b.Watch(name, room);
    b.Slot().AgeDays = 100;
    b.Slot().LastActive = 0;
  }
  Room& Room1() { return server_.RoomAt(1); }
  std::string Run(Browser& b, const std::string& word, const std::string& arg, const std::string& target) {
    server_.clock.Advance(3);
    test::Answer answer = b.Command(word, arg, "", target);
    return answer.body + b.Stream();
  }
  void Set(Browser& b, const std::string& assignments) { server_.SetColumns(b.Id(), assignments); }
  long long Y(Browser& b, const std::string& column) { return server_.Number(b.Id(), column); }
  std::string Text(Browser& b, const std::string& column) { return server_.Text(b.Id(), column); }
  // A martial art the attacker has learned: F.N1 100, least damage 50.
  int TeachArt(Browser& b) {
    server_.game.Db().Execute("insert into F(C2,N1,N2,N4) values('测试拳',100,50,0)");
    int art = server_.game.Db().Query("select max(ID) from F").Int(size_t{0});
    b.Slot().MartialArt = "0," + std::to_string(art);
    return art;
  }
  // Seeds the generator; the draws it will give, taken from a twin.
  std::vector<int> Pin(uint64_t seed, std::initializer_list<int> ranges) {
    server_.random.Seed(seed);
    Random twin(seed);
    std::vector<int> draws;
    for (int n : ranges) draws.push_back(twin.Below(n));
    return draws;
  }
  // The first seed whose first draw below 100 lies in [low, high].
  uint64_t SeedFor(int low, int high) {
    for (uint64_t seed = 1;; ++seed) {
      Random twin(seed);
      int d = twin.Below(100);
      if (d >= low && d <= high) return seed;
    }
  }
  ChatServer server_;
};

TEST_F(CombatTest, AttackWoundsAndCosts) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  std::string art = std::to_string(TeachArt(a));
  Set(a, "N1=5000,N2=1000,N4=400,N15=0");
  Set(b, "N2=100000,N4=200");
  int k = Pin(7, {10})[0] + 1;
  int64_t damage = 100 * k + 200 - 100;
  Run(a, "攻击", art, "李四");
  std::string seen = b.Stream();
  std::string expected = std::string("parent.ShowSay('Red','攻击','张三','男','李四','%1对%2使用了一招测试拳，发挥出") +
                         kChineseNumerals[static_cast<size_t>(k)] + "成的威力，杀伤%2生命" + std::to_string(damage) + "点'";
  EXPECT_TRUE(Has(seen, expected)) << WireToUtf8(seen);
  EXPECT_EQ(Y(b, "N2"), 100000 - damage);
  EXPECT_EQ(Y(a, "N1"), 5000 - 100 * k);
  EXPECT_EQ(Y(a, "N15"), 100 * k / 300);
}

TEST_F(CombatTest, AKillDropsLootAndCounts) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  std::string art = std::to_string(TeachArt(a));
  Set(a, "N1=5000,N2=1000,N4=400,N6=10,N15=0,N17=2");
  Set(b, "N2=10,N3=4,N4=0,N6=300,N8=200,N10=2,N19=1,C20='0,7'");
  a.Slot().Repute = 5;
  b.Slot().Repute = 9;
  a.State<social::Engagement>().action = "战斗";
  Pin(1, {10});
  Run(a, "攻击", art, "李四");
  std::string seen = b.Stream();
  EXPECT_TRUE(Has(seen, "两腿一蹬——死了<script>parent.DelUser(\\'李四\\')<\\/script>'")) << WireToUtf8(seen);
  EXPECT_FALSE(server_.InRoom("李四"));
  EXPECT_EQ(Room1().floor.goods, ",0,7");
  EXPECT_EQ(Room1().floor.beans, 4);
  EXPECT_EQ(Room1().floor.meat, 2);
  EXPECT_EQ(Room1().floor.ice, 1);
  EXPECT_EQ(Y(a, "N6"), 10 + 300 + 100);
  EXPECT_EQ(Y(a, "N15"), 50);
  EXPECT_EQ(Y(a, "N16"), 9);
  EXPECT_EQ(Y(a, "N17"), 3);
  EXPECT_EQ(a.Slot().Repute, 9);
  EXPECT_EQ(a.State<social::Engagement>().action, "");
  EXPECT_EQ(Text(b, "C11"), "败");
  EXPECT_EQ(Text(b, "C7"), "被张三打死");
  EXPECT_EQ(Y(b, "N8"), 100);
  EXPECT_EQ(Y(b, "N6"), 0);
}

TEST_F(CombatTest, ALootThatWouldNotFitIsRefused) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  std::string art = std::to_string(TeachArt(a));
  Set(a, "N1=5000,N2=1000,N4=400,N6=2000000000");
  Set(b, "N2=10,N6=2000000000");
  Pin(1, {10});
  std::string seen = Run(a, "攻击", art, "李四");
  EXPECT_TRUE(Has(seen, "数目太大，无法办理。")) << WireToUtf8(seen);
  EXPECT_TRUE(server_.InRoom("李四"));
  EXPECT_EQ(Y(b, "N2"), 10);
  EXPECT_EQ(Y(a, "N6"), 2000000000);
}

TEST_F(CombatTest, AttackRefusalsInOrder) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  std::string art = std::to_string(TeachArt(a));
  Set(a, "N1=5000,N2=1000,N4=400");
  auto refusal = [&](const std::string& target, const std::string& text) {
    std::string seen = Run(a, "攻击", art, target);
    EXPECT_TRUE(Has(seen, "'red','提示','张三','','" + target + "','" + text + "'")) << WireToUtf8(seen);
  };
  refusal("王五", "%2不在线，无法对他进行攻击。");
  refusal("张三", "%2不在线，无法对他进行攻击。");  // not oneself
  a.Slot().AgeDays = 3;
  refusal("李四", "你现在还没有长大，还是不要得罪江湖里的人为好");
  a.Slot().AgeDays = 100;
  b.Slot().Protected = true;
  a.State<social::Engagement>().partner = b.Id();  // without a pending request the partner field says nothing
  refusal("李四", "你或对方已经申请了聊天保护，暂时不能攻击。");
  b.Slot().Protected = false;
  b.Slot().AgeDays = 3;
  refusal("李四", "你对还没有长大成年的小辈进行攻击，不觉害羞吗？");
  b.Slot().AgeDays = 100;
  b.Slot().Sect = "管理员";
  refusal("李四", "管理员和高级管理员不能攻击别人，也不能被别人攻击。");
  // An empty sect name stands for no sect.
  b.Slot().Sect = "";
  server_.game.settings.PowerAdmin = "";
  b.Slot().LastActive = Room1().Now() + 100;
  EXPECT_TRUE(Has(Run(a, "攻击", art, "李四"), "'%1对%2的攻击无效'"));
}

TEST_F(CombatTest, APendingRequestReachesAProtectedTarget) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  std::string art = std::to_string(TeachArt(a));
  Set(a, "N1=5000,N2=1000,N4=400");
  Set(b, "N2=100000");
  b.Slot().Protected = true;
  a.State<social::Engagement>().action = "战斗";
  a.State<social::Engagement>().partner = b.Id();
  Pin(2, {10});
  EXPECT_TRUE(Has(Run(a, "攻击", art, "李四"), "使用了一招测试拳"));
}

TEST_F(CombatTest, WhereAttacksAreOffOnlyFightersStrike) {
  Browser a(server_), b(server_);
  Arrive(a, "张三", 2);  // room 2 has Attack=0
  Arrive(b, "李四", 2);
  std::string art = std::to_string(TeachArt(a));
  Set(a, "N1=5000,N2=1000,N4=400");
  Set(b, "N2=100000");
  EXPECT_TRUE(Has(Run(a, "攻击", art, "李四"), "本室不允许出招攻击。"));
  b.State<social::Engagement>().action = "战斗";  // the target fights the speaker
  b.State<social::Engagement>().partner = a.Id();
  Pin(3, {10});
  EXPECT_TRUE(Has(Run(a, "攻击", art, "李四"), "使用了一招测试拳"));
}

TEST_F(CombatTest, AFailedStatementAnnouncesNothing) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  std::string art = std::to_string(TeachArt(a));
  Set(a, "N1=5000,N2=1000,N4=400");
  server_.game.Db().Execute("alter table F rename to F_gone");
  EXPECT_TRUE(Has(Run(a, "攻击", art, "李四"), "'red','提示','张三','','李四','调用攻击程序时出错。'"));
  EXPECT_EQ(b.Stream(), "");
  EXPECT_EQ(Y(a, "N1"), 5000);
}

TEST_F(CombatTest, AnArtNotLearnedCostsInnerForce) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  TeachArt(a);
  Set(a, "N1=500");
  EXPECT_TRUE(Has(Run(a, "攻击", "99999", "李四"), "'%1对%2的攻击无效(%1使用了不会的武功)'"));
  EXPECT_EQ(Y(a, "N1"), 400);
}

// ---------------------------------------------------------------------------------------
// Stealing and catching

class StealTest : public CombatTest {
 protected:
  void SetUp() override {
    Arrive(thief_, "贼甲");
    Arrive(victim_, "富户");
    Set(thief_, "C17='小偷',N4=1000,N6=0,N9=0,N2=5000");
    Set(victim_, "N4=1000,N6=10000");
  }
  Browser thief_{server_}, victim_{server_};
};

TEST_F(StealTest, ASuccessfulThiefLearnsAndIsListed) {
  server_.random.Seed(SeedFor(31, 99));
  std::string seen = Run(thief_, "偷钱", "30", "富户");
  EXPECT_TRUE(Has(seen, "'Red','偷钱','贼甲','','富户','有人在%2的身上轻轻碰了一下，不知不觉的偷了3000两的银子（偷技上升1点）'"))
      << WireToUtf8(seen);
  EXPECT_EQ(Y(victim_, "N6"), 7000);
  EXPECT_EQ(Y(thief_, "N6"), 3000);
  EXPECT_EQ(Y(thief_, "N9"), 1);
  EXPECT_TRUE(ThiefList(server_.game.Db()).Contains(thief_.Id()));
}

TEST_F(StealTest, NoLevelTermWithoutTouQianDJC) {
  server_.game.settings.TouQianDJC = 0;
  Set(thief_, "N4=100000");
  server_.random.Seed(SeedFor(31, 99));
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "很多", "富户"), "不知不觉的偷了3000两"));  // not a number: 30
}

TEST_F(StealTest, FailuresBeatOrJail) {
  server_.random.Seed(SeedFor(10, 30));
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "30", "富户"), "%1想偷%2的钱时被发现了，大家围上来一顿毒打"));
  EXPECT_EQ(Y(thief_, "N2"), 4000);
  server_.random.Seed(SeedFor(0, 9));
  std::string seen = Run(thief_, "偷钱", "30", "富户");
  EXPECT_TRUE(Has(seen, "你因倫钱被捕了")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(victim_.Stream(), "%1刚刚把手伸进%2的钱袋，就被六扇门的人发现了"));
  EXPECT_EQ(Text(thief_, "C11"), "狱");
  EXPECT_FALSE(server_.InRoom("贼甲"));
}

TEST_F(StealTest, WeakThievesDebtorsAndRefusals) {
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "30", "贼甲"), "%2不在线，无法偷他的钱。"));
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "", "富户"), "命令格式错，正确格式是：/偷钱 偷百分几。"));
  victim_.Slot().IsRobber = true;
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "30", "富户"), "你或对方已经申请了聊天保护，暂时不能偷钱。"));
  victim_.Slot().IsRobber = false;
  victim_.Slot().Sect = "管理员";
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "30", "富户"), "管理员、高级管理员的钱不能乱偷，也不能偷别人。"));
  victim_.Slot().Sect = "";
  Set(thief_, "N4=100");
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "30", "富户"), "换来的是一阵拳打脚踢"));
  EXPECT_EQ(Y(thief_, "N2"), 4500);
  Set(thief_, "N4=1000");
  Set(victim_, "N6=-5");
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "30", "富户"), "%2因欠债累累，被%1告上了官府"));
  EXPECT_EQ(Text(victim_, "C11"), "狱");
  EXPECT_EQ(Y(victim_, "N6"), -5);
  EXPECT_FALSE(server_.InRoom("富户"));
}

TEST_F(StealTest, ATheftThatWouldNotFitIsRefused) {
  Set(thief_, "N4=2000,N6=2000000000");  // a level term of 10
  Set(victim_, "N6=2000000000");
  server_.random.Seed(SeedFor(90, 99));
  EXPECT_TRUE(Has(Run(thief_, "偷钱", "99", "富户"), "数目太大，无法办理。"));
  EXPECT_EQ(Y(victim_, "N6"), 2000000000);
  EXPECT_FALSE(ThiefList(server_.game.Db()).Contains(thief_.Id()));
}

TEST_F(StealTest, ConstablesCatchRecentThieves) {
  Browser police(server_);
  Arrive(police, "捕快");
  EXPECT_TRUE(Has(Run(police, "捉贼", "", "贼甲"), "你不是巡捕，不能捉贼。"));
  Set(police, "C17='巡捕',N6=100,N8=5000");
  police.Slot().Profession = "巡捕";
  EXPECT_TRUE(Has(Run(police, "捉贼", "", "贼甲"), "'red','捉贼','捕快','','贼甲','%1认为%2是小偷"));
  EXPECT_EQ(Y(police, "N8"), 4000);
  ThiefList(server_.game.Db()).Record(thief_.Id());
  Set(thief_, "N6=700");
  std::string seen = Run(police, "捉贼", "", "贼甲");
  EXPECT_TRUE(Has(seen, "%2因偷钱被巡捕捉住关进了牢房，并被巡捕没收了全部的银两。<script>parent.DelUser(\\'贼甲\\')"))
      << WireToUtf8(seen);
  EXPECT_EQ(Y(police, "N6"), 800);
  EXPECT_EQ(Y(thief_, "N6"), 0);
  EXPECT_EQ(Text(thief_, "C7"), "偷钱被巡捕逮捕");
  EXPECT_FALSE(server_.InRoom("贼甲"));
  EXPECT_FALSE(ThiefList(server_.game.Db()).Contains(thief_.Id()));
}

TEST_F(CombatTest, DetentionLocksAndFreesTheSlot) {
  Browser officer(server_), b(server_);
  Arrive(officer, "捕头");
  Arrive(b, "李四");
  officer.Slot().Sect = "六扇门";
  int os = std::stoi(officer.Cookie("cID")), ts = std::stoi(b.Cookie("cID"));
  std::string fragment = Fragment(server_.game.GetClock(), DetainVisitor(Room1(), server_.game, os, ts, "拘留", "捣乱"));
  EXPECT_TRUE(Has(fragment, "'red','拘留','捕头','','李四','<b>%2因捣乱被六扇门%1关进了拘留所，要5个小时才能出来。</b>"))
      << WireToUtf8(fragment);
  EXPECT_EQ(Text(b, "C11"), "拘");
  EXPECT_EQ(Text(b, "C7"), "捕头拘留");
  EXPECT_GT(server_.game.Db().Query("select D2 from Y where ID=?", {b.Id()}).Double(size_t{0}), test::kTestNowDay);
  EXPECT_FALSE(server_.InRoom("李四"));
}

}  // namespace
}  // namespace jade
