// Looking around a room: each view of 观看 as its looker sees it, and what observing another
// visitor costs and needs.
#include "actions/looking.h"

#include "actions/auction.h"
#include "actions/chance.h"
#include "actions/floor_equipment.h"
#include "actions/work.h"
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

// Holds one ChatServer shared by the browsers of a test. Tests set a visitor's or the room's state
// directly, send a command through Look and search the text that comes back on that looker's
// stream.
class LookingTest : public ::testing::Test {
 protected:
  void Arrive(Browser& b, const std::string& name, int room = 1) {
    b.Watch(name, room);
  }
  // 观看 3 s after the last line: what the looker's stream got.
  std::string Look(Browser& b, const std::string& what, const std::string& target = "",
                   const std::string& word = "观看") {
    // ObservingAVisitor counts on this same 3 when it works out EnterTime, so the two must change
    // together.
    server_.clock.Advance(3);
    b.Command(word, what, "", target);
    return b.Stream();
  }
  // Builds the script call for a 观看 line and ends with the quote that closes the text. A match
  // therefore proves that nothing follows the expected text, while the argument after it stays
  // open.
  static std::string View(const std::string& text) { return "parent.ShowSay('blue','观看','','','','" + text + "','"; }
  ChatServer server_;
};

TEST_F(LookingTest, TheGamesOfChance) {
  Browser a(server_), b(server_);
  Arrive(a, "张三");
  Arrive(b, "李四");
  Room& room = server_.RoomAt(1);
  EXPECT_TRUE(Has(Look(a, "赌场"), View("<br>在线赌骰子：无人。<br>在线赛马：无人。")));

  DiceTable& dice = room.Part<ChanceGames>().dice;
  dice.BetCount = 1;
  dice.MaxBet = 2000;
  dice.OpenedTime = "13:05:09";
  dice.Entries[0].Name = "王五";
  EXPECT_TRUE(Has(Look(a, "赌博"), "在线赌骰子：庄家(王五)，最小赌注(100)，最大赌注(2000)，开局时间(13:05:09)；下注者：无。<br>"));

  dice.BetCount = 3;
  dice.Entries[1] = {1, "赵六", "大", 300};
  dice.Entries[2] = {2, "孙七", "五", 100};
  HorseRace& race = room.Part<ChanceGames>().race;
  race.RaceCount = 3;
  race.Entries[0] = {1, "赵六", 200, 3};
  race.Entries[1] = {2, "孙七", 100, 8};
  race.Entries[2] = {3, "周八", 500, 1};
  race.Entries[3] = {4, "旧客", 900, 2};  // left from an earlier race
  EXPECT_TRUE(Has(Look(b, "赌场", "", "CK"),
                  View("<br>在线赌骰子：庄家(王五)，最小赌注(100)，最大赌注(2000)，开局时间(13:05:09)；下注者：赵六(买大,300两)"
                       "孙七(买五,100两)。<br>在线赛马：赵六(买三,200两)孙七(买八,100两)周八(买一,500两)")));
}

TEST_F(LookingTest, ObservingAVisitor) {
  Browser me(server_), other(server_), hidden(server_);
  Arrive(me, "张三");
  Arrive(other, "李四");
  Arrive(hidden, "王五");
  Visitor& o = other.Slot();
  o.ID = 77;
  o.Level = 2500;
  o.Repute = 12;
  o.MartialArt = "3";
  o.Profession = "铁匠";
  o.Skill = 4;
  other.State<WornEquipment>() = {"0", 30, 40};
  hidden.Slot().Hidden = true;
  Settings& s = server_.game.settings;
  const std::string result = "职业为：铁匠4级，所会武功ID为3，声望值为：12，身上装备的攻击力为30 防御力为40，"
                             "修行大概在 2000-3000 之间，具体财富还需要进一步的打听。";

  struct Case {
    int member_setting, look;
    bool member;
    const char* sect;
    int64_t idle;
    const char* target;
    std::string expected;
    int64_t charged;
  };
  const Case cases[] = {
      {1, 60, false, "", 100, "李四", "'该功能只有会员才可以使用。'", 0},
      {1, 60, false, "管理员", 100, "李四", "你对[李四]的观察结果为：此人" + result, 60},  // the room's own sect
      {0, 0, false, "", 100, "李四", "'本室该功能关闭。'", 0},
      {0, 0, false, "高级管理员", 0, "李四", "你对[李四(ID:77)]的观察结果为：此人" + result, 0},
      {0, 60, false, "", 50, "李四", "'观察功能需要先泡点60秒。'", 0},
      {0, 60, false, "", 60, "赵六", "'提示','张三','','赵六','%2不在线，无法进行观察。'", 0},
      {0, 60, false, "", 60, "王五", "你对[王五]的观察结果为：此人", 60},  // found though hidden
      {0, 60, true, "", 60, "李四", "'blue','观察','张三','','','你对[李四]的观察结果为：此人", 60},
  };
  for (const Case& c : cases) {
    s.Member = c.member_setting;
    s.Look = c.look;
    Visitor& u = me.Slot();
    u.IsMember = c.member;
    u.Sect = c.sect;
    int64_t entered = server_.RoomAt(1).Now() + 3 - c.idle;
    u.EnterTime = entered;
    std::string seen = Look(me, "个人", c.target, "观察");
    EXPECT_TRUE(Has(seen, c.expected)) << WireToUtf8(c.expected) << "\n" << WireToUtf8(seen);
    EXPECT_EQ(me.Slot().EnterTime, entered + c.charged) << WireToUtf8(c.expected);
  }

  o.IsMember = true;
  o.Level = 999;
  me.Slot().EnterTime = server_.RoomAt(1).Now() - 100;
  std::string seen = Look(me, "个人", "李四");
  EXPECT_TRUE(Has(seen, "此人为会员，职业为：")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, "修行大概在 0-1000 之间")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, "eye.jpg"));
  EXPECT_EQ(other.Stream().find("观察"), std::string::npos);  // the observed hears nothing
}

TEST_F(LookingTest, TheRoomsSwitches) {
  Browser a(server_);
  Arrive(a, "张三", 3);
  // The settings table is compared as one string, so the order of the rows is part of what is
  // checked.
  const std::string head = "[当前聊天室设置]<table border=0 cellspacing=1 cellpadding=4 bgcolor=#b89b6a align=center>"
                           "<tr bgcolor=#e6d3a8 align=center><td>项目<td>设置";
  const std::string row = "<tr bgcolor=#fffaf0><td>";
  // Room 3 is expected to show a 比武类型 row after 比武. Room 2, where this is not set, goes from 比武
  // straight to 在线赌博.
  server_.RoomAt(3).FormalDuel = true;
  std::string seen = Look(a, "设置");
  EXPECT_TRUE(Has(seen, "<script>parent.wb1('" + head + row + "比武<td>允许" + row + "比武类型<td>正式比武" + row +
                            "在线赌博<td>允许" + row + "点穴<td>允许" + row + "使用火器<td>允许" + row + "挑战<td>允许" +
                            row + "偷钱<td>允许" + row + "攻击<td>允许<\\/table>');</script>"))
      << WireToUtf8(seen);

  Browser b(server_);
  Arrive(b, "李四", 2);
  seen = Look(b, "环境");
  EXPECT_TRUE(Has(seen, head + row + "比武<td>不允许" + row + "在线赌博<td>不允许" + row + "点穴<td>允许" + row +
                            "使用火器<td>不允许" + row + "挑战<td>不允许" + row + "偷钱<td>不允许" + row + "攻击<td>不允许<\\/table>"))
      << WireToUtf8(seen);
}

TEST_F(LookingTest, TheAuction) {
  Browser a(server_);
  Arrive(a, "张三");
  EXPECT_TRUE(Has(Look(a, "拍卖"), View("现在没有人在拍卖。")));
  ASSERT_TRUE(OpenAuction(server_.game, {5, 12, "青锋剑", 0, 800, 0, 0}));
  EXPECT_TRUE(Has(Look(a, "拍卖", "", "GK"), View("现在在拍卖青锋剑(ID:12)，当前价800两")));
}

TEST_F(LookingTest, TheFloorAndTheWorldStock) {
  Browser a(server_);
  Arrive(a, "张三");
  Room& room = server_.RoomAt(1);
  room.floor = Floor{",3,0", 1, 2, 3, 4, 5, 6};
  room.GroundSilver = 70;
  for (int kind = 0; kind < 5; ++kind) test::SetGatherPool(server_.game.Db(), kind, 10 * (kind + 1));
  const std::string floor = "地面上有1个神豆，70个银两，2个肉干，3个玄冰，4个矿石、5个药材、6个木材及其他物品(ID:,3,0)可以捡。<br>"
                            "江湖里共有10个神豆，20个玄冰，30个矿石，40个药材，50个木材可采集。";
  room.Part<WorldEvents>().beast = Beast{};
  EXPECT_TRUE(Has(Look(a, ""), View("<br>" + floor)));
  room.Part<WorldEvents>().beast.name = "野狼";
  EXPECT_TRUE(Has(Look(a, "别的", "", "查看"), View("<br>当前聊天室中有一只野狼。<br>" + floor)));
}

}  // namespace
}  // namespace jade
