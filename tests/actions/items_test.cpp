// Acupoints, antidotes and poisons, medicines, hidden weapons, firearms and prop cards in a
// room with the clock pinned; each draw is pinned by seeding the generator with a seed
// whose draw (taken from a twin generator) is the one a case needs.
#include "actions/acupoints_poison.h"
#include "actions/prop_cards.h"
#include "actions/weapons.h"

#include <functional>
#include <tuple>

#include "actions/chance.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

// Plays the item and acupoint commands of one visitor on another and checks the line shown, the
// columns of both and their slots in the room. Goods are carried as a comma list in C20 that
// starts with 0, so a test fills that list, pins the draw, runs the command and looks at what is
// left of the list. Pin has to be the last step before Run, because any draw in between would use
// up the pinned one. Run speaks for a_ and aims at b_ unless told otherwise; a test that needs
// what b_ saw reads that stream itself.
class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_.RegisterAndLogin("张三");
    b_.RegisterAndLogin("李四");
    for (Browser* x : {&a_, &b_}) {
      x->Enter(1);
      x->OpenStream(1);
      // Reads off what was sent on entering, so that it does not turn up in the answer to a first
      // command.
      x->Stream();
      Slot(*x).AgeDays = 100;
      Slot(*x).LastActive = 0;
      // An entry time of 0 makes the idle time enormous, so there is qi enough to press points
      // unless a test sets EnterTime again.
      Slot(*x).EnterTime = 0;
    }
    Slot(a_).IsMember = true;  // points and the vanishing card are for members
  }
  Room& Room1() { return server_.RoomAt(1); }
  int SlotNo(Browser& x) { return std::stoi(x.Cookie("cID")); }
  // The slot number is read from the cookie the server gave on entry, so no test has to assume who
  // sits where.
  Visitor& Slot(Browser& x) { return Room1().Slot(SlotNo(x)); }
  // Runs a command of a on the target; what a's answer and stream got.
  std::string Run(const std::string& word, const std::string& arg, const std::string& target = "李四") {
    server_.clock.Advance(3);
    test::Answer answer = a_.Command(word, arg, "", target);
    return answer.body + a_.Stream();
  }
  void Set(Browser& x, const std::string& assignments) { server_.SetColumns(x.Id(), assignments); }
  long long Y(Browser& x, const std::string& column) { return server_.Number(x.Id(), column); }
  std::string Text(Browser& x, const std::string& column) { return server_.Text(x.Id(), column); }
  double D2(Browser& x) {
    return server_.game.Db().Query("select D2 from Y where ID=?", {x.Id()}).Double(size_t{0});
  }
  // Seeds the generator so that its next draw below range satisfies want; that draw.
  int Pin(int range, const std::function<bool(int)>& want) {
    // want must accept some value below range or the search never ends, and range must be the one
    // the command itself draws with, or the draw will differ.
    for (uint64_t seed = 1;; ++seed) {
      Random twin(seed);
      int draw = twin.Below(range);
      if (want(draw)) {
        server_.random.Seed(seed);
        return draw;
      }
    }
  }
  double Today() { return server_.clock.NowDayNumber(); }

  ChatServer server_;
  Browser a_{server_}, b_{server_};
};

// ---------------------------------------------------------------------------------------
// Acupoints

TEST_F(ItemsTest, AFrozenPointHoldsAgainstTheClockAndAReopenedStream) {
  Set(a_, "N1=5000,N4=500,N15=0");
  Set(b_, "N4=100");
  Slot(a_).Level = 500;
  Slot(b_).Level = 100;
  int64_t enter = server_.clock.NowSeconds() - 130;
  Slot(a_).EnterTime = enter;
  std::string seen = Run("点穴", "呆穴");
  EXPECT_TRUE(Has(seen, "%1伸出两根手指，在%2的身上轻轻一点，%2呆呆地不动了……")) << WireToUtf8(seen);
  EXPECT_EQ(Slot(a_).EnterTime, enter + 60);  // qi is spent a minute at a time
  // Pressing costs 2000 of N1: 5000 - 2000.
  EXPECT_EQ(Y(a_, "N1"), 3000);
  EXPECT_EQ(Y(a_, "N15"), 3);
  // D2 holds a day number with fractions: 0.01 of a day is 864 seconds. The lock in the database
  // and the freeze in the slot are separate and are checked separately.
  EXPECT_NEAR(D2(b_), Today() + 0.01, 1e-6);
  int64_t until = server_.clock.NowSeconds() + kFreezeSeconds;
  // A freeze is kept as a last activity in the future, and speech is refused until the clock
  // passes it.
  EXPECT_EQ(Slot(b_).LastActive, until);
  b_.CloseStream();
  // Lets the server notice the closed stream, so that the next one is a real reopening. Opening it
  // must not reset LastActive to the present, or reconnecting would end the freeze.
  server_.Pump();
  b_.OpenStream(1);
  EXPECT_EQ(Slot(b_).LastActive, until);
  // 10 seconds before the end speech still brings an alert; the next 20 seconds go 10 past it.
  server_.clock.Advance(kFreezeSeconds - 10);
  EXPECT_TRUE(Has(b_.Say("l=S&c=black&s=hi").body, "alert"));
  server_.clock.Advance(20);
  EXPECT_FALSE(Has(b_.Say("l=S&c=black&s=hi").body, "alert"));
}

TEST_F(ItemsTest, AKnockOutLocksAndLetsGo) {
  Set(a_, "N1=5000,N4=500");
  Slot(b_).Level = 0;
  std::string seen = Run("点穴", "晕穴");
  // The script travels inside a quoted string, hence the escaped quotes and slash. Unlike the
  // freeze, a knock-out takes the target out of the room.
  EXPECT_TRUE(Has(seen, "%2当场昏倒……<script>parent.DelUser(\\'李四\\')<\\/script>'")) << WireToUtf8(seen);
  EXPECT_FALSE(server_.InRoom("李四"));
  EXPECT_NEAR(D2(b_), Today() + 0.04, 1e-6);
}

TEST_F(ItemsTest, PressingRefusalsAndAWeakHand) {
  Set(a_, "N1=5000,N4=10");
  Slot(b_).Level = 0;
  // Leaves a few seconds of idle time, too little to press. The format, the absent target and the
  // sect are still reported in the cases below, so they are checked before the qi.
  Slot(a_).EnterTime = server_.clock.NowSeconds();
  EXPECT_TRUE(Has(Run("点穴", "呆穴"), "你现在需要聚气，暂时不能使用点穴术。"));
  EXPECT_TRUE(Has(Run("点穴", ""), "命令格式错，正确格式是：/点穴 类型(呆穴/晕穴)。"));
  EXPECT_TRUE(Has(Run("点穴", "呆", "王五"), "%2不在线，对能对他点穴。"));
  // Officers of either sect are never pressed; of the pressers only the room's Admin sect is refused.
  for (const auto& [speaker, target, refused] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"", "高级管理员", true},
           {"", server_.RoomAt(1).Config().Admin, true},
           {server_.RoomAt(1).Config().Admin, "", true},
           {"高级管理员", "", false}}) {
    Slot(a_).Sect = speaker;
    Slot(b_).Sect = target;
    // The case that is not refused goes on to fail for lack of qi, which costs nothing; N1 is
    // still 5000 after the loop.
    EXPECT_EQ(Has(Run("点穴", "呆"), "不能点管理员的穴，管理员也不能点别人。"), refused) << speaker << "/" << target;
  }
  Slot(a_).Sect = Slot(b_).Sect = "";
  // Gives the qi back, so that the weak N4 of 10 is now what makes the press fail.
  Slot(a_).EnterTime = 0;
  EXPECT_TRUE(Has(Run("点穴", "呆"), "只感到自己的手一阵发麻。"));
  EXPECT_EQ(Y(a_, "N1"), 3000);  // spent all the same
  EXPECT_TRUE(server_.InRoom("李四"));
  server_.SetRoomKey(1, "DianXue", "0");
  EXPECT_TRUE(Has(Run("点穴", "呆"), "该聊天室的点穴功能已经关闭！"));
}

TEST_F(ItemsTest, ReleasingAFreezeButNotADetention) {
  Set(a_, "N1=5000,N4=500");
  Set(b_, "N4=100");
  Slot(b_).Level = 0;
  Run("点穴", "呆");
  std::string seen = Run("解穴", "李四");
  EXPECT_TRUE(Has(seen, "%1在%2的屁股上踢了一脚，%2终于能动了！")) << WireToUtf8(seen);
  // Release brings both ends of the freeze, LastActive and D2, back to the present.
  EXPECT_EQ(Slot(b_).LastActive, server_.clock.NowSeconds());
  EXPECT_NEAR(D2(b_), Today(), 1e-6);
  // 0.2 of a day is well beyond the 0.01 a freeze sets, so this lock is taken for something else
  // and left alone.
  Set(b_, "D2=" + std::to_string(Today() + 0.2));
  EXPECT_TRUE(Has(Run("解穴", "李四"), "%2对%1说: 我未被点穴，不要你多心。"));
  // Against the target's 100, an N4 of 500 was enough and 120 is not. The lock from the step above
  // still stands, so the presser's cultivation is judged before the kind of lock.
  Set(a_, "N4=120");
  EXPECT_TRUE(Has(Run("解穴", "李四"), "%1，你的修行不够，不能解穴"));
}

// ---------------------------------------------------------------------------------------
// Antidotes, poisons, medicines

TEST_F(ItemsTest, DosesWorkOnDrawsAboveFifty) {
  struct Case {
    const char* word;
    int goods;  // 13 解毒散 (+2), 16 断肠草 (-2)
    bool works;
    const char* text;
    long long sanity;
  } cases[] = {
      {"解毒", 13, true, "%1对%2使用了解药解毒散，增加神志2", 12},
      {"解毒", 13, false, "%1给%2服用了解毒散，但未成功", 10},
      {"下毒", 16, true, "有人对%2偷偷地下了断肠草，使%2的神志-2", 8},
      {"投毒", 16, false, "有人对%2偷偷地下了断肠草，但未成功", 10},
  };
  for (const Case& c : cases) {
    Set(a_, "C20='0,13,16'");
    Set(b_, "N12=10");
    // The draw is 0 to 99 and 50 itself still fails. A dose that fails is not used up, so the list
    // keeps both goods.
    Pin(100, [&](int d) { return c.works ? d > 50 : d <= 50; });
    std::string seen = Run(c.word, std::to_string(c.goods));
    EXPECT_TRUE(Has(seen, c.text)) << c.word << WireToUtf8(seen);
    EXPECT_EQ(Y(b_, "N12"), c.sanity) << c.word;
    EXPECT_EQ(Text(a_, "C20"), c.works ? (c.goods == 13 ? "0,16" : "0,13") : "0,13,16") << c.word;
  }
}

// Carrying an item is not enough, its kind must suit the command: 13 is in the list but does not
// pass as poison. The list is compared once at the end, since no refusal may take anything from
// it.
TEST_F(ItemsTest, OnlyCarriedGoodsAreUsed) {
  Set(a_, "C20='0,13'");
  struct {
    const char* word;
    const char* arg;
    const char* text;
  } cases[] = {
      {"下毒", "16", "%1，你无此毒药。"},      // not carried
      {"下毒", "13", "%1，你无此毒药。"},      // carried, but an antidote
      {"下毒", "16 or 1=1", "%1，你无此毒药。"},  // not a number
      {"用药", "2", "%1，你无此药品。"},
      {"投掷", "18", "%1，你没有此暗器"},
      {"道具", "50", "%1，你无此道具！"},
  };
  for (const auto& c : cases) EXPECT_TRUE(Has(Run(c.word, c.arg), c.text)) << c.word << c.arg;
  EXPECT_EQ(Text(a_, "C20"), "0,13");
}

TEST_F(ItemsTest, MedicineOnOneselfAndOnAnother) {
  Set(a_, "N1=100,N2=100,C20='0,5,5'");  // 培元丹: 内力+800, 生命+200
  Set(b_, "N1=0,N2=0");
  // Naming oneself as target changes the wording and puts the effect on one's own columns: 100 +
  // 800 = 900.
  EXPECT_TRUE(Has(Run("用药", "5", "张三"), "%1对自己使用了药品培元丹，内力+800，生命+200"));
  EXPECT_EQ(Y(a_, "N1"), 900);
  // One of the two equal entries goes with each use, not both.
  EXPECT_EQ(Text(a_, "C20"), "0,5");
  std::string seen = Run("使用", "5");
  EXPECT_TRUE(Has(seen, "'Blue','用药','张三','','李四','%1对%2使用了药品培元丹，内力+800，生命+200'")) << WireToUtf8(seen);
  EXPECT_EQ(Y(b_, "N2"), 200);
  EXPECT_EQ(Text(a_, "C20"), "0");
}

TEST_F(ItemsTest, AResultOutsideTheColumnWritesAndAnnouncesNothing) {
  Set(a_, "C20='0,5'");
  // 2147483000 + 800 is over 2147483647. The life gain would fit, but the whole use is refused and
  // the medicine stays in the list.
  Set(b_, "N1=2147483000");
  // The target's stream is read as well, because an announcement made too early would show there.
  std::string seen = Run("用药", "5") + b_.Stream();
  EXPECT_TRUE(Has(seen, "数目太大，无法办理。"));
  EXPECT_FALSE(Has(seen, "使用了药品"));
  EXPECT_EQ(Y(b_, "N1"), 2147483000);
  EXPECT_EQ(Text(a_, "C20"), "0,5");
}

// ---------------------------------------------------------------------------------------
// Hidden weapons and firearms

TEST_F(ItemsTest, AHiddenWeaponIsSpentHitOrMiss) {
  Set(a_, "C20='0,20,20'");  // 袖箭: -100, -500
  Set(b_, "N1=1000,N2=300");
  // A draw of 60 still misses. Hit or miss, one of the two weapons leaves the list, unlike a
  // failed dose of poison.
  Pin(100, [](int d) { return d <= 60; });
  EXPECT_TRUE(Has(Run("暗器", "20"), "有人向%2投掷了暗器，但未投中"));
  EXPECT_EQ(Text(a_, "C20"), "0,20");
  // The first throw used its draw, so the second needs a new pin.
  Pin(100, [](int d) { return d > 60; });
  EXPECT_TRUE(Has(Run("投掷", "20"), "有人向%2投掷了袖箭，使%2的内力减-100生命减-500"));
  EXPECT_EQ(Y(b_, "N1"), 900);
  EXPECT_EQ(Y(b_, "N2"), -200);  // no kill: life may fall below zero
  EXPECT_EQ(Text(a_, "C20"), "0");
}

TEST_F(ItemsTest, TheGun) {
  server_.SetRoomKey(1, "Firearm", "1");
  Set(a_, "N15=0,C20='0,45'");
  Set(b_, "N2=5000");
  EXPECT_TRUE(Has(Run("火器", "45"), "%1身上已经没有子弹了，火枪成了废铁。"));
  // Pulling the trigger without a bullet still adds 2 to N15.
  EXPECT_EQ(Y(a_, "N15"), 2);
  Set(a_, "C20='0,45,1,1'");
  // A draw of 6 to 10 hits and also sets the damage, 3000 * s / 10: 1800 at 6 and 3000 at 10, so a
  // life of 5000 outlasts it.
  int s = Pin(11, [](int d) { return d >= 6; });
  int64_t damage = 3000 * s / 10;
  std::string seen = Run("火器", "45");
  EXPECT_TRUE(Has(seen, "%1掏出火枪对准%2“呯”的就是一枪，只见%2中弹后浑身是血。(杀伤生命" + std::to_string(damage) + ")"))
      << WireToUtf8(seen);
  EXPECT_EQ(Y(b_, "N2"), 5000 - damage);
  // Bullets are goods number 1. One is spent and the gun, 45, stays.
  EXPECT_EQ(Text(a_, "C20"), "0,45,1");
  EXPECT_EQ(Y(a_, "N15"), 4);
  Pin(11, [](int d) { return d == 0; });
  EXPECT_TRUE(Has(Run("火器", "45"), "朝天上开了一枪"));
}

TEST_F(ItemsTest, FirearmRefusals) {
  // The room has not been given the Firearm key yet, so this refusal comes from the setting the
  // room starts with.
  EXPECT_TRUE(Has(Run("火器", "45"), "本室严禁使用火器"));
  server_.SetRoomKey(1, "Firearm", "1");
  Slot(b_).AgeDays = 1;
  EXPECT_TRUE(Has(Run("火器", "45"), "不能用火器攻击小孩子"));
  Slot(b_).AgeDays = 100;
  Slot(b_).Sect = "管理员";
  EXPECT_TRUE(Has(Run("火器", "45"), "'blue','提示','张三','','李四','管理员、高级管理员不能被攻击也不能攻击别人'"));
}

TEST_F(ItemsTest, TheThunderBombAtTheEdgeAndTheMine) {
  server_.SetRoomKey(1, "Firearm", "1");
  Set(a_, "C20='0,47,46'");  // 霹雳弹: 1500
  Set(b_, "N2=5000");
  // The bomb strikes slots, not the named target, so the thrower may be hit too and needs a known
  // life.
  Set(a_, "N2=5000");
  // Centred below slot 0: the bomb lands on slot 0 and hits it and the slot above only.
  int target = SlotNo(b_);
  // The centre is the target's slot + 4 - r with r from 0 to 8, so it falls up to four slots to
  // either side. A centre at or below 0 can be had only while the target sits in slot 4 or lower.
  Pin(9, [&](int r) { return target + 4 - r <= 0; });
  std::string names;
  // The names in the line follow slot order and skip free slots, so the expected text is built
  // from whoever is there.
  for (int slot : {0, 1}) {
    if (!Room1().Slot(slot).Free()) names += (names.empty() ? "" : "、") + Room1().Slot(slot).Name;
  }
  ASSERT_FALSE(names.empty());
  std::string seen = Run("火器", "47");
  EXPECT_TRUE(Has(seen, "“轰”的一声，只见" + names + "受了重伤。")) << WireToUtf8(seen);
  // Only those in slots 0 and 1 lose 1500, which leaves 3500; the others keep 5000.
  EXPECT_EQ(Y(a_, "N2"), SlotNo(a_) <= 1 ? 3500 : 5000);
  EXPECT_EQ(Y(b_, "N2"), target <= 1 ? 3500 : 5000);
  EXPECT_EQ(Text(a_, "C20"), "0,46");
  EXPECT_TRUE(Has(Run("火器", "46"), "有人在聊天室内埋下了一颗威力强大的地雷。看来总有一个人要踩上了。"));
  // The mine's slot is counted from 1, so it runs up to SlotCount() itself.
  EXPECT_GE(Room1().traps.mine_slot, 1);
  EXPECT_LE(Room1().traps.mine_slot, Room1().SlotCount());
}

TEST_F(ItemsTest, TheMineCatchesWhoeverTakesItsSlotNext) {
  Room1().traps.mine_slot = 4;  // the fourth slot: the next one free
  Browser c(server_);
  c.RegisterAndLogin("王五");
  // Odd values show the rounding: 101 / 2 is 50, times 3 is 150, and 1001 / 2 is 500, times 3 is
  // 1500. They are set before entering because entering sets the mine off.
  Set(c, "N1=101,N2=1001");
  c.Enter(1);
  // Slot 3 counted from 0 is the mine's slot 4 counted from 1; if another slot were free first,
  // the test would prove nothing.
  ASSERT_EQ(SlotNo(c), 3);
  EXPECT_TRUE(Has(a_.Stream(), "突然[轰]的一声，原来%2踩着了地雷……"));
  EXPECT_EQ(Y(c, "N1"), 150);  // halves times three, as the mine has always done
  EXPECT_EQ(Y(c, "N2"), 1500);
  // -1 means no mine is laid, so it goes off once.
  EXPECT_EQ(Room1().traps.mine_slot, -1);
}

// ---------------------------------------------------------------------------------------
// Prop cards

TEST_F(ItemsTest, CardsSucceedAndFailOnTheRoll) {
  struct Card {
    int goods;
    int least;  // the least roll that succeeds
    const char* success;
    const char* failure;
    std::function<void()> check;  // after a success
  };
  // The checks start from the values the loop below sets: lightning takes 5000 of life (1000 to
  // -4000), the master's card adds 2500 to N1 (1000 to 3500), the medicine maker adds 5 to a stock
  // of 100, and the buyer empties it.
  const Card cards[] = {
      {50, 80, "一道闪电把%2打得全身发黑。", "%1使用闪电卡失败", [&] { EXPECT_EQ(Y(b_, "N2"), -4000); }},
      {53, 76, "%1到深山遇到世外高人指点，武功大增。", "%1使用高人卡失败", [&] { EXPECT_EQ(Y(b_, "N1"), 3500); }},
      {55, 80, "%2被人使用了魔咒，将有一段时间不能进聊天室说话", "%1使用聋哑卡失败",
       [&] {
         EXPECT_EQ(Text(b_, "C11"), "哑");
         EXPECT_NEAR(D2(b_), Today() + 0.01, 1e-6);
         // The muting card freezes speech through the slot as a pressed point does, besides the
         // lock in D2.
         EXPECT_EQ(Slot(b_).LastActive, server_.clock.NowSeconds() + kFreezeSeconds);
       }},
      {58, 51, "%2请出青石善人为大家制造了许多药品。", "%1使用制药卡失败。",
       [&] { EXPECT_EQ(server_.game.Db().Query("select N1 from W where ID=2").Int(size_t{0}), 105); }},
      {59, 51, "%1与江湖恶人合作大量收购药品，准备垄断市场。", "%1使用清药卡失败。",
       [&] { EXPECT_EQ(server_.game.Db().Query("select N1 from W where ID=2").Int(size_t{0}), 0); }},
  };
  for (const Card& c : cards) {
    for (bool works : {false, true}) {
      // Stock, list, columns and freeze are set anew on each pass, because the card before may
      // have changed them.
      server_.game.Db().Execute("update W set N1=100 where ID=2");
      Set(a_, "C20='0," + std::to_string(c.goods) + "'");
      Set(b_, "N1=1000,N2=1000,N5=100,C11='无'");
      Slot(b_).LastActive = 0;
      // Cards roll 0 to 109. Each card is tried once below its least roll and once at or above it.
      Pin(110, [&](int d) { return works ? d >= c.least : d < c.least; });
      std::string seen = Run("道具", std::to_string(c.goods));
      EXPECT_TRUE(Has(seen, works ? c.success : c.failure)) << c.goods << WireToUtf8(seen);
      EXPECT_EQ(Text(a_, "C20"), "0") << c.goods;  // spent either way
      if (works) c.check();
    }
  }
}

TEST_F(ItemsTest, AMagesSkillAddsToTheRoll) {
  Set(a_, "C20='0,53'");
  Set(b_, "N1=0");
  Slot(a_).Profession = "法师";
  Slot(a_).Skill = 60;
  // This card needs 76, so a draw of 56 to 75 fails by itself. At 56 the skill of 60 has to supply
  // at least 20.
  Pin(110, [](int d) { return d >= 56 && d < 76; });
  EXPECT_TRUE(Has(Run("道具", "53"), "武功大增"));
}

TEST_F(ItemsTest, TheJailCardWritesAReasonThatIsNoToken) {
  Set(a_, "C20='0,51'");
  Pin(110, [](int d) { return d > 50; });
  std::string seen = Run("道具", "51");
  EXPECT_TRUE(Has(seen, "%2受人诬陷，被关进了牢里……<script>parent.DelUser(\\'李四\\')<\\/script>'")) << WireToUtf8(seen);
  EXPECT_FALSE(server_.InRoom("李四"));
  // C7 is where the session token is kept. The reason written over it must not have the form of a
  // token, or it could pass for a login.
  EXPECT_FALSE(IsValidSessionToken(Text(b_, "C7")));
  EXPECT_EQ(Text(b_, "C11"), "狱");
}

TEST_F(ItemsTest, TheSleepCardLocksHalfADay) {
  Set(a_, "C20='0,57'");
  Pin(110, [](int d) { return d > 79; });
  std::string seen = Run("道具", "57");
  EXPECT_TRUE(Has(seen, "倒在地上睡着了……<script>parent.DelUser(\\'李四\\')<\\/script>'")) << WireToUtf8(seen);
  EXPECT_FALSE(server_.InRoom("李四"));
  EXPECT_FALSE(IsValidSessionToken(Text(b_, "C7")));
  EXPECT_EQ(Text(b_, "C11"), "眠");
  // Half a day from now, against the 0.01 of the muting card.
  EXPECT_NEAR(D2(b_), Today() + 0.5, 1e-6);
}

TEST_F(ItemsTest, LockingCardsSpareOfficers) {
  Set(a_, "C20='0,51'");
  Slot(b_).Sect = "管理员";
  // The same card worked on a draw above 50 in the jail test, so with 80 or more it is the
  // target's sect that makes it fail.
  Pin(110, [](int d) { return d >= 80; });
  EXPECT_TRUE(Has(Run("道具", "51"), "%2使用牢狱卡失败"));
  EXPECT_TRUE(server_.InRoom("李四"));
}

TEST_F(ItemsTest, RobberyTakesSilverInHandButNeverADebt) {
  // With 700 in hand the silver moves to the floor and the purse is left at 0. With -500 the debt
  // stays with its owner and the floor gets 0, so no negative silver lies there.
  for (long long silver : {700LL, -500LL}) {
    Room1().GroundSilver = 0;
    Room1().floor.goods.clear();
    Set(a_, "C20='0,52'");
    Set(b_, "N6=" + std::to_string(silver) + ",C20='0,13'");
    Pin(110, [](int d) { return d >= 91; });
    EXPECT_TRUE(Has(Run("道具", "52"), "失去了身上所有的银两和物品"));
    EXPECT_EQ(Room1().GroundSilver, silver > 0 ? silver : 0);
    EXPECT_EQ(Y(b_, "N6"), silver > 0 ? 0 : silver);
    // The goods drop as the whole list behind a comma, the leading 0 included, and the owner is
    // left with the bare "0". This happens in the debtor's case too.
    EXPECT_EQ(Room1().floor.goods, ",0,13");
    EXPECT_EQ(Text(b_, "C20"), "0");
  }
}

TEST_F(ItemsTest, VanishingAndAnUnknownCard) {
  Set(a_, "C20='0,56,56,48'");
  // b_'s stream is read too, since the others in the room must be told that the visitor has left.
  std::string seen = Run("道具", "56") + b_.Stream();
  EXPECT_TRUE(Has(seen, "parent.UserLeave('张三'"));
  EXPECT_TRUE(Has(seen, "%1使用了隐身卡"));
  EXPECT_TRUE(Slot(a_).Hidden && Slot(a_).Protected);
  EXPECT_TRUE(Has(Run("道具", "56"), "你已经隐身过了或非会员。"));
  // Clears what the refused second card sent, so that the next read holds what card 48 causes and
  // nothing older.
  b_.Stream();
  seen = Run("道具", "48") + b_.Stream();
  EXPECT_FALSE(Has(seen, "道具"));
  // The list began as 0,56,56,48. Ending at 0 means the refused vanishing card and the unknown one
  // were both used up.
  EXPECT_EQ(Text(a_, "C20"), "0");
}

TEST_F(ItemsTest, ACheatingBankerKeepsTheWinnings) {
  for (bool banker : {false, true}) {
    DiceTable& dice = Room1().Part<ChanceGames>().dice;
    // The table belongs to the room and keeps its state between passes, so the bets are written
    // again each time. Entry 0 is the banker's.
    dice.BetCount = 2;
    dice.Entries[0].ID = Slot(banker ? a_ : b_).ID;
    dice.Entries[0].Stake = 1000;
    dice.Entries[1].Result = 300;
    Set(a_, "C20='0,54'");
    Pin(110, [](int d) { return d >= 80; });
    EXPECT_TRUE(Has(Run("道具", "54"), "%1使用了出千卡。"));
    // The card acts only for the visitor whose ID is in entry 0: the other player's 300 goes to 0
    // and the banker's stake to 1000 + 300. Someone else gets the same line in the room but
    // changes nothing on the table.
    EXPECT_EQ(dice.Entries[1].Result, banker ? 0 : 300);
    EXPECT_EQ(dice.Entries[0].Stake, banker ? 1300 : 1000);
  }
}

}  // namespace
}  // namespace jade
