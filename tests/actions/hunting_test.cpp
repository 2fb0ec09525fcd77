// Hunting, fishing, picking up, eating and equipment in a room with the clock pinned and
// the generator seeded (each expected draw is taken from a generator seeded alike).
#include "actions/floor_equipment.h"
#include "actions/hunting_fishing.h"

#include "actions/world_events.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/game.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

// Checks the hunting sum on its own, then plays the commands through a chat server with two
// visitors in room 1. A test sets columns in the database and fields in the visitor's slot, sends
// a command with Run, and compares the line shown in the room with the columns, the slot and the
// room's beast or floor afterwards. Both stores matter, because a command reads and changes values
// in each. Run moves the clock before it sends, so times set beforehand allow for those three
// seconds, and a seed has to be set just before the command whose draw it fixes.
TEST(HuntingFormula, Blow) {
  // The blow is level, capped at max_level, plus force and skill, less defence, and not below 0.
  // So 500 + 100 - 50 = 550, 20000 counts as 9999 and gives 10099, and 0 + 100 - 500 gives 0. The
  // last row reaches 4000000000, which would not fit in 32 bits.
  struct {
    int64_t level, max_level, force, defence, skill, blow;
  } cases[] = {
      {500, 9999, 100, 50, 0, 550},   {20000, 9999, 100, 0, 0, 10099}, {0, 9999, 100, 500, 0, 0},
      {10, 9999, 100, 0, 40, 150},    {2000000000, 2000000000, 2000000000, 0, 0, 4000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(HuntingBlow(c.level, c.max_level, c.force, c.defence, c.skill), c.blow);
}

class HuntingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Arrive(a_, "张三");
    Arrive(b_, "李四");
  }
  // Puts a visitor in the room in a state that passes the hunting checks: level under 1000, repute
  // not negative, no protection. The 1000 seconds since EnterTime are the idle time that fishing
  // and picking up spend. A test that needs a refusal spoils one of these fields.
  void Arrive(Browser& b, const std::string& name) {
    b.Watch(name, 1);
    Visitor& v = b.Slot();
    v.AgeDays = 100;
    v.LastActive = 0;
    v.EnterTime = Room1().Now() - 1000;
    v.Level = 500;
    v.Repute = 10;
    v.IsMember = false;
    v.Protected = false;
  }
  Room& Room1() { return server_.RoomAt(1); }
  // The command's answer and what the speaker's stream received.
  std::string Run(Browser& b, const std::string& word, const std::string& arg = "", const std::string& c = "",
                  const std::string& target = "") {
    // Tests that set a time to the second write Now() + 3, which is the time the command will see.
    server_.clock.Advance(3);
    test::Answer answer = b.Command(word, arg, c, target);
    std::string seen;
    // The line may take several reads to reach the stream. The limit of 50 lets a command that
    // shows no line there still return, with its direct answer.
    for (int i = 0; i < 50 && !Has(seen, "parent.ShowSay("); ++i) seen += b.Stream();
    return answer.body + seen;
  }
  void Set(Browser& b, const std::string& assignments) { server_.SetColumns(b.Id(), assignments); }
  long long Y(Browser& b, const std::string& column) { return server_.Number(b.Id(), column); }
  std::string Text(Browser& b, const std::string& column) { return server_.Text(b.Id(), column); }
  int Insert(const std::string& sql, const char* table) {
    server_.game.Db().Execute(sql);
    // The new row is taken to have the highest ID in its table, so nothing else may insert between
    // the two statements.
    return server_.game.Db().Query(std::string("select max(ID) from ") + table).Int(size_t{0});
  }
  // Seeds the generator; the draws it will give, taken from a twin.
  std::vector<int> Pin(uint64_t seed, std::initializer_list<int> ranges) {
    // The twin foretells the command's draws only if ranges lists the same limits in the same
    // order, and if nothing draws from the server's generator in between.
    server_.random.Seed(seed);
    Random twin(seed);
    std::vector<int> draws;
    for (int n : ranges) draws.push_back(twin.Below(n));
    return draws;
  }
  // The first seed whose first draw below range is at least low and at most high.
  uint64_t SeedFor(int range, int low, int high) {
    // Controls the first draw alone. The search has no end, so some value from low to high must be
    // possible below range.
    for (uint64_t seed = 1;; ++seed) {
      int r = Random(seed).Below(range);
      if (r >= low && r <= high) return seed;
    }
  }
  static std::string Say(const std::string& colour, const std::string& kind, const std::string& speaker,
                         const std::string& target, const std::string& text) {
    // The quoted arguments as they stand in the script sent to the browser. Matching them together
    // pins colour, kind, speaker and target as well as the text; the fourth is left empty in the
    // lines tested here.
    return "'" + colour + "','" + kind + "','" + speaker + "','','" + target + "','" + text + "'";
  }
  void BringBeast(int64_t life, int64_t defence) {
    // The killing test shows where the last two numbers go: 7 is added to the hunter's N10 and 250
    // to N8.
    Room1().Part<WorldEvents>().beast = Beast{"野猪", "野猪撞了过来", life, 30, defence, 7, 250};
  }
  ChatServer server_;
  // Declared after server_ because they are built on it; members are constructed in this order and
  // destroyed in reverse, so the server outlives its browsers.
  Browser a_{server_}, b_{server_};
};

// ---------------------------------------------------------------------------------------
// Hunting

TEST_F(HuntingTest, AWoundingBlowSpendsTheForce) {
  BringBeast(10000, 100);
  Set(a_, "N1=5000");
  std::string seen = Run(a_, "狩猎", "30");  // raised to 100
  EXPECT_TRUE(Has(seen, Say("blue", "狩猎", "张三", "", "%1对野猪全力一击，杀伤生命500点"))) << WireToUtf8(seen);
  // Level 500 + force 100 - defence 100 is a blow of 500, leaving 9500 of 10000. The force spent
  // is the raised 100, not the 30 asked for.
  EXPECT_EQ(Room1().Part<WorldEvents>().beast.life, 9500);
  EXPECT_EQ(Y(a_, "N1"), 4900);
  // A blow below nothing leaves the beast whole but costs the force all the same.
  BringBeast(10000, 100000);
  Run(a_, "打猎", "内力");  // not a number: 500
  EXPECT_EQ(Room1().Part<WorldEvents>().beast.life, 10000);
  // 500 + 500 - 100000 counts as 0, and the 500 of force still goes: 4900 - 500.
  EXPECT_EQ(Y(a_, "N1"), 4400);
}

TEST_F(HuntingTest, AKillingBlowPaysAndAHunterLearns) {
  Visitor& a = a_.Slot();
  a.Profession = "猎人";
  a.Skill = 0;
  BringBeast(600, 100);  // 500 + 200 - 100 + skill 0 = 600: exactly its life
  Set(a_, "N1=5000,N8=10,N9=0,N10=1");
  // Keeps the draw below 100 off 0; the test expects the skill to rise for the rest of the range.
  server_.random.Seed(SeedFor(100, 1, 99));
  std::string seen = Run(a_, "狩猎", "200");
  EXPECT_TRUE(Has(seen, Say("blue", "狩猎", "张三", "", "%1对野猪奋力一击，野猪倒了下去，%1得到7个肉干，技能上升1级")))
      << WireToUtf8(seen);
  EXPECT_FALSE(Room1().Part<WorldEvents>().beast.Present());
  EXPECT_EQ(Y(a_, "N1"), 4800);
  EXPECT_EQ(Y(a_, "N8"), 260);
  // The rise is recorded twice, in column N9 and in the visitor's Skill, and the two must stay
  // equal.
  EXPECT_EQ(Y(a_, "N9"), 1);
  EXPECT_EQ(Y(a_, "N10"), 8);
  EXPECT_EQ(a.Skill, 1);
}

TEST_F(HuntingTest, AKillThatWouldNotFitIsRefusedAndTheBeastLives) {
  BringBeast(1, 0);
  // The blow of 500 + 100 would kill, but 2147483600 + 250 passes the 32-bit limit of 2147483647.
  // The refusal has to come before anything is written, so the beast stays and no force is spent.
  Set(a_, "N1=5000,N8=2147483600");
  std::string seen = Run(a_, "狩猎", "100");
  EXPECT_TRUE(Has(seen, Say("red", "提示", "张三", "", "数目太大，无法办理。"))) << WireToUtf8(seen);
  EXPECT_TRUE(Room1().Part<WorldEvents>().beast.Present());
  EXPECT_EQ(Y(a_, "N1"), 5000);
}

TEST_F(HuntingTest, HuntingRefusals) {
  Visitor& a = a_.Slot();
  // With 50 of force a hunt with 100 would fail in any case. That the other texts appear instead
  // shows that those checks come before the one on force.
  Set(a_, "N1=50");
  struct {
    const char* what;
    void (*prepare)(Visitor&, Beast&);
    const char* arg;
    const char* text;
  } cases[] = {
      {"protected", [](Visitor& v, Beast&) { v.Protected = true; }, "100", "保护状态下不能狩猎。"},
      {"too far cultivated", [](Visitor& v, Beast&) { v.Level = 1001; }, "100", "你的修行达到了1000，不能狩猎。"},
      {"ill famed", [](Visitor& v, Beast&) { v.Repute = -1; }, "100", "你声望那么差，不能狩猎。"},
      {"no force", [](Visitor&, Beast&) {}, "", "命令格式错，正确格式是：/狩猎 使用的内力。"},
      {"no beast", [](Visitor&, Beast& b) { b.name.clear(); }, "100", "本室中现在没有猛兽。"},
  };
  for (const auto& c : cases) {
    // The cases change the shared slot and beast, so both are put back before each one; otherwise
    // an earlier refusal would hide a later one.
    BringBeast(1000, 0);
    a.Protected = false;
    a.Level = 500;
    a.Repute = 10;
    c.prepare(a, Room1().Part<WorldEvents>().beast);
    std::string seen = Run(a_, "狩猎", c.arg);
    EXPECT_TRUE(Has(seen, Say("red", "提示", "张三", "", c.text))) << c.what << " " << WireToUtf8(seen);
  }
  // A hunter by profession hunts at any cultivation; this one is short of inner force.
  BringBeast(1000, 0);
  a.Level = 1001;
  a.Profession = "猎人";
  EXPECT_TRUE(Has(Run(a_, "狩猎", "30"), Say("blue", "狩猎", "张三", "", "%1，你内力不足，不能攻击猎物")));
  // Who is not recorded in this room hunts nothing.
  Set(a_, "N1=5000,N11=0");
  EXPECT_TRUE(Has(Run(a_, "狩猎", "100"), "%1攻击猎物失败（需要重新登录）。"));
  EXPECT_EQ(Room1().Part<WorldEvents>().beast.life, 1000);
}

// ---------------------------------------------------------------------------------------
// Fishing

TEST_F(HuntingTest, CastingCostsIdleTime) {
  Visitor& a = a_.Slot();
  server_.SetRoomKey(1, "Fishing", "120");
  a.EnterTime = Room1().Now() - 239 + 3;  // 239 s idle when the command runs
  EXPECT_TRUE(Has(Run(a_, "钓鱼"), "你现在没有力气钓鱼，请休息一会儿。(需要先泡点240秒)"));
  EXPECT_EQ(a_.State<FishingLine>().state, 0);
  a.IsMember = true;
  int64_t before = a.EnterTime;
  std::string seen = Run(a_, "钓鱼");
  EXPECT_TRUE(Has(seen, Say("blue", "钓鱼", "", "张三", "%2到河边开始专心地钓鱼了。"))) << WireToUtf8(seen);
  EXPECT_EQ(a.EnterTime, before + 120);
  EXPECT_EQ(a_.State<FishingLine>().state, -1);
}

TEST_F(HuntingTest, NoRiverOrNoFish) {
  server_.SetRoomKey(1, "Fishing", "0");
  EXPECT_TRUE(Has(Run(a_, "钓鱼"), "这里没有可钓鱼的地方。"));
  server_.SetRoomKey(1, "Fishing", "120");
  server_.game.definitions.FishList.clear();
  int64_t before = a_.Slot().EnterTime;
  EXPECT_TRUE(Has(Run(a_, "钓鱼"), Say("red", "提示", "张三", "", "这里的河里没有鱼，钓不到什么。")));
  EXPECT_EQ(a_.Slot().EnterTime, before);
  EXPECT_EQ(a_.State<FishingLine>().state, 0);
}

TEST_F(HuntingTest, PullingInByTheTimeOfTheBite) {
  EXPECT_TRUE(Has(Run(a_, "收竿"), "你还没有参加钓鱼。"));
  a_.State<FishingLine>().state = -1;
  EXPECT_TRUE(Has(Run(a_, "收竿"), "现在没有鱼上钩。"));
  for (int64_t late : {0, 12}) {
    a_.State<FishingLine>().state = Room1().Now() + 3 - late;
    EXPECT_TRUE(Has(Run(a_, "收竿"), "你太慢了一步，鱼儿吃光你的诱饵已经游走了")) << late;
    EXPECT_NE(a_.State<FishingLine>().state, 0);
  }
}

TEST_F(HuntingTest, ACatchOnTheFishScale) {
  Visitor& a = a_.Slot();
  server_.SetRoomKey(1, "Fish", "300");
  server_.game.definitions.FishList = {"小虾米", "泥鳅", "鲫鱼"};
  struct {
    int k;
    int64_t seconds;
    const char* fish;
  } cases[] = {{0, 0, "小虾米"}, {2, 600, "鲫鱼"}};
  for (const auto& c : cases) {
    server_.random.Seed(SeedFor(3, c.k, c.k));
    a_.State<FishingLine>().state = Room1().Now() + 3 - 11;  // 11 s after the bite: still in time
    int64_t before = a.EnterTime;
    std::string seen = Run(a_, "收竿");
    std::string text = std::string("%2发现浮标有了动静，迅速提起钓竿“哇”是一只") + c.fish + "(增加泡点时间" +
                       std::to_string(c.seconds) + "秒)";
    EXPECT_TRUE(Has(seen, Say("blue", "钓鱼", "", "张三", text))) << WireToUtf8(seen);
    EXPECT_EQ(a.EnterTime, before - c.seconds);
    EXPECT_EQ(a_.State<FishingLine>().state, 0);
  }
}

// ---------------------------------------------------------------------------------------
// The floor

TEST_F(HuntingTest, PickingUpTheLootOfADeath) {
  int art = Insert("insert into F(C2,N1,N2,N4) values('测试拳',100,50,0)", "F");
  a_.Slot().MartialArt = "0," + std::to_string(art);
  Set(a_, "N1=5000,N2=1000,N4=400,N3=1,N10=0,C20='0'");
  // A life of 10 makes the blow deadly. The dead visitor's 4 beans and goods list are what the
  // rest of the test picks up.
  Set(b_, "N2=10,N3=4,N4=0,N10=2,N19=1,C20='0,7'");
  Pin(1, {10});
  Run(a_, "攻击", std::to_string(art), "", "李四");
  // The list falls whole behind a comma, its leading 0 included. The steps below depend on this,
  // hence the assert.
  ASSERT_EQ(Room1().floor.goods, ",0,7");
  // Empties the silver so that picking it up finds 0, which still costs 30 seconds of idle time
  // like the beans did.
  Room1().GroundSilver = 0;

  Visitor& a = a_.Slot();
  int64_t before = a.EnterTime;
  std::string seen = Run(a_, "捡起", "神豆");
  EXPECT_TRUE(Has(seen, Say("blue", "捡起", "", "张三", "%2捡到4个神豆"))) << WireToUtf8(seen);
  EXPECT_EQ(Y(a_, "N3"), 5);
  EXPECT_EQ(Room1().floor.beans, 0);
  EXPECT_EQ(a.EnterTime, before + 30);
  EXPECT_TRUE(Has(Run(a_, "拾起", "银两"), "%2捡到0个银两"));
  EXPECT_EQ(a.EnterTime, before + 60);
  // 07 is read as the number 7, so it matches the entry on the floor and is stored as 7.
  EXPECT_TRUE(Has(Run(a_, "JQ", "物品", "07"), "%2捡起一件物品(ID7)"));
  EXPECT_EQ(Text(a_, "C20"), "0,7");
  EXPECT_EQ(Room1().floor.goods, "");  // the goods and the empty entry of the body
  EXPECT_TRUE(Has(Run(a_, "捡起", "物品", "7"), "%2在地上找来找去，也没有发现自己想要的物品。"));
}

TEST_F(HuntingTest, PickingUpRulesAndLimits) {
  Visitor& a = a_.Slot();
  Room1().floor.goods = ",0,0,5";
  EXPECT_TRUE(Has(Run(a_, "捡起", "物品", "0"), "%2在地上找来找去，也没有发现自己想要的物品。"));
  EXPECT_EQ(Room1().floor.goods, ",0,5");
  EXPECT_TRUE(Has(Run(a_, "捡起"), "命令格式错，正确格式是：/捡起 类型 [物品ID]。"));
  // A floor that somehow owes silver gives nothing and owes nothing after.
  Room1().GroundSilver = -40;
  Set(a_, "N6=100");
  EXPECT_TRUE(Has(Run(a_, "捡起", "银两"), "%2捡到0个银两"));
  EXPECT_EQ(Y(a_, "N6"), 100);
  EXPECT_EQ(Room1().GroundSilver, 0);
  // Silver that would not fit stays on the floor.
  Room1().GroundSilver = 50;
  Set(a_, "N6=2147483640");
  EXPECT_TRUE(Has(Run(a_, "捡起", "银两"), Say("red", "提示", "张三", "", "数目太大，无法办理。")));
  EXPECT_EQ(Room1().GroundSilver, 50);
  Set(a_, "C20='0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19'");  // 49 bytes
  EXPECT_TRUE(Has(Run(a_, "捡起", "物品", "5"), "%2身上所带物品太多，不能再拿了。"));
  EXPECT_EQ(Room1().floor.goods, ",0,5");
  a.EnterTime = Room1().Now() + 3 - 30;
  EXPECT_TRUE(Has(Run(a_, "捡起", "银两"), "体力不足，不能捡物品"));
  b_.Slot().ID = 0;  // a guest has no goods list to put it in
  EXPECT_TRUE(Has(Run(b_, "捡起", "银两"), Say("red", "提示", "李四", "", "游客不能捡物品。")));
  EXPECT_EQ(Room1().GroundSilver, 50);
}

// ---------------------------------------------------------------------------------------
// Eating

TEST_F(HuntingTest, Eating) {
  // The two draws pinned below, under 20 for meat and under 30 for stone 2, equal entries 2 and 3
  // of this table.
  server_.game.definitions.MaterialPrices = {0, 10, 20, 30, 40, 50, 60};
  Set(a_, "N1=0,N2=0,N10=3,N19=5");
  int r = Pin(4, {20})[0];
  // A quantity of 0 counts as one piece, while leaving the quantity out, as at the end of the
  // test, is a format error.
  std::string seen = Run(a_, "吃", "肉干", "0");
  EXPECT_TRUE(Has(seen, Say("blue", "吃食", "张三", "", "你吃下了1个肉干，增加生命" + std::to_string(r) + "点。")))
      << WireToUtf8(seen);
  EXPECT_EQ(Y(a_, "N10"), 2);
  EXPECT_EQ(Y(a_, "N2"), r);
  r = Pin(5, {30})[0];
  // One draw serves the whole helping and is multiplied by the quantity, so two stones give 2 * r.
  EXPECT_TRUE(Has(Run(a_, "EAT", "石头", "2"), "你吃下了2个玄冰，增加内力" + std::to_string(2 * r) + "点。"));
  EXPECT_EQ(Y(a_, "N19"), 3);
  EXPECT_EQ(Y(a_, "N1"), 2 * r);
  // Asking for 3 with 2 left eats none; the helping is not cut down to what there is.
  EXPECT_TRUE(Has(Run(a_, "吃", "肉干", "3"), "你的肉干不够吃。"));
  EXPECT_EQ(Y(a_, "N10"), 2);
  EXPECT_TRUE(Has(Run(a_, "吃", "肉干"), Say("red", "提示", "张三", "", "命令格式错，正确格式是：/吃 类型 数量")));
}

// ---------------------------------------------------------------------------------------
// Equipment

TEST_F(HuntingTest, WearingAndTakingOff) {
  int sword = Insert("insert into W(C1,C2,C5,N3,N4) values('装备','铁剑','拔出了铁剑',30,20)", "W");
  int shield = Insert("insert into W(C1,C2,C5,N3,N4) values('装备','木盾','举起了木盾',0,15)", "W");
  int bread = Insert("insert into W(C1,C2) values('食品','馒头')", "W");
  std::string s = std::to_string(sword), d = std::to_string(shield), f = std::to_string(bread);
  Set(a_, "C20='0," + s + "," + d + "," + f + "'");
  std::string seen = Run(a_, "装备", s);
  EXPECT_TRUE(Has(seen, Say("blue", "装备", "张三", "", "拔出了铁剑(使用装备:0," + s + ",攻击力:30,防御力:20)")))
      << WireToUtf8(seen);
  EXPECT_TRUE(Has(Run(a_, "ZB", d), "举起了木盾(使用装备:0," + s + "," + d + ",攻击力:30,防御力:35)"));
  EXPECT_TRUE(Has(Run(a_, "装备", s), "收起了一件装备(铁剑)。(使用装备:0," + d + ",攻击力:0,防御力:15)"));
  EXPECT_EQ(a_.State<WornEquipment>().list, "0," + d);
  EXPECT_EQ(a_.State<WornEquipment>().defence, 15);
  for (const std::string& not_worn : {f, std::string("999"), std::string("铁剑")}) {
    EXPECT_TRUE(Has(Run(a_, "装备", not_worn), "'你没有该装备。'")) << not_worn;
  }
  EXPECT_TRUE(Has(Run(a_, "装备"), Say("red", "提示", "", "", "命令格式错，正确格式是：/装备 物品ID")));
  EXPECT_EQ(a_.State<WornEquipment>().defence, 15);
}

TEST_F(HuntingTest, EquipmentCountsInCombatWhileCarried) {
  int sword = Insert("insert into W(C1,C2,C5,N3,N4) values('装备','铁剑','拔出了铁剑',300,0)", "W");
  std::string s = std::to_string(sword);
  int art = Insert("insert into F(C2,N1,N2,N4) values('测试拳',100,50,0)", "F");
  server_.game.settings.GongJi_TYPE = 5;
  a_.Slot().MartialArt = "0," + std::to_string(art);
  Set(a_, "N1=50000,N2=1000,N4=400,C20='0," + s + "'");
  Set(b_, "N2=100000,N4=200");
  Run(a_, "装备", s);
  int k = Pin(7, {10})[0] + 1;
  Run(a_, "攻击", std::to_string(art), "", "李四");
  // The attack of a strength k blow: 100 k + 400/2 + 300 worn - 200/2.
  EXPECT_EQ(Y(b_, "N2"), 100000 - (100 * k + 200 + 300 - 100));
  // Sold behind the room's back: the sword counts no longer.
  Set(a_, "C20='0'");
  Set(b_, "N2=100000");
  k = Pin(7, {10})[0] + 1;
  Run(a_, "攻击", std::to_string(art), "", "李四");
  EXPECT_EQ(Y(b_, "N2"), 100000 - (100 * k + 200 - 100));
  EXPECT_EQ(a_.State<WornEquipment>().list, "0");
  EXPECT_EQ(a_.State<WornEquipment>().attack, 0);
}

}  // namespace
}  // namespace jade
