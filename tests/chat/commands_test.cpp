// The command interpreter and the game's periodic tasks, with the clock pinned.
#include "chat/commands.h"

#include <algorithm>

#include "actions/work.h"
#include "catalog/command_table.h"
#include "chat/chat_harness.h"
#include "chat/rank.h"
#include "chat/room.h"
#include "chat/room_commands.h"
#include "chat/room_settings.h"
#include "game/page_frame.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

TEST(RankTest, OneLadderOfTheOfficersSects) {
  Settings s;
  s.PowerAdmin = "高级管理员";
  RoomSettings r;
  r.Admin = "管理员";
  r.Admin2 = "六扇门";
  const struct {
    const char* sect;
    Rank rank;
  } cases[] = {{"高级管理员", Rank::kPowerAdmin}, {"管理员", Rank::kOfficer}, {"六扇门", Rank::kSecondOfficer},
               {"丐帮", Rank::kPlayer},          {"", Rank::kPlayer}};
  for (const auto& c : cases) EXPECT_EQ(RankOf(c.sect, r, s), c.rank) << c.sect;
  // A setting left empty makes nobody an officer, least of all the visitors without a sect.
  s.PowerAdmin = r.Admin = r.Admin2 = "";
  EXPECT_EQ(RankOf("", r, s), Rank::kPlayer);
}

TEST(CommandTable, WordsInTheirOrder) {
  // The position counts as well as the spelling: the table is compared index by index, so a word
  // added in the middle shifts every later row and fails here until this list is changed too.
  const char* const expected[] = {
      "SAVE", "保存", "EXIT", "退出", "act", "T", "特效", "主题", "TITLE", "叫喊", "回答", "答案", "出题", "偷钱", "攻击",
      "狩猎", "打猎", "存钱", "取钱", "状态", "STATE", "ZT", "吃", "EAT", "用药", "使用", "道具", "点穴", "解穴", "捉贼",
      "出招", "比武", "认输", "解毒", "下毒", "投毒", "投掷", "暗器", "赠送", "竞买", "叫价", "拍卖", "装备", "ZB", "发钱",
      "分钱", "传授", "钓鱼", "收竿", "采集", "CJ", "警告", "WARN", "踢出", "拘留", "禁闭", "逮捕", "刑拘", "入派", "拜师",
      "求婚", "同意", "挑战", "应战", "声望", "名声", "威望", "停战", "册封", "火器", "宴请", "赴宴", "赛马", "坐庄", "观看",
      "查看", "CK", "GK", "观察", "下注", "开宝", "保护", "购买", "捡起", "拾起", "JQ", "陷阱", "XJ", "GETIP", "看IP",
      "封IP", "列IP", "IPLIST", "解IP", "点歌", "送礼", "换名", "私聊", "隐身", "现身", "设置", "通告", "炸弹", "S"};
  // This has to be an ASSERT, because with a shorter table the loop below would read past its end.
  ASSERT_EQ(kCommandTable.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_STREQ(kCommandTable[i].word, expected[i]) << i;
  // Words that share a handler are spellings of one command.
  auto handler = [](const char* word) {
    // Compares the exact spelling and gives a null handler for a word that is not in the table,
    // which is why the lower-case save finds nothing below.
    for (const auto& row : kCommandTable) {
      if (std::string(row.word) == word) return row.handler;
    }
    return CommandHandler{};
  };
  for (const char* word : {"SAVE", "EXIT", "act", "T", "主题", "叫喊", "回答", "出题", "状态", "陷阱", "点歌", "换名", "隐身", "现身", "S"}) {
    EXPECT_NE(handler(word), nullptr) << word;
  }
  EXPECT_EQ(handler("SAVE"), handler("保存"));
  EXPECT_EQ(handler("状态"), handler("ZT"));
  EXPECT_EQ(handler("save"), nullptr);
}

// Every test gets a fresh server with its own site and database, so levels, settings and dropped
// tables do not carry over to the next one.
class CommandsTest : public ::testing::Test {
 protected:
  void Arrive(Browser& b, const std::string& name, int k = 1) {
    b.Watch(name, k);
  }
  // Lets idle time pass and runs a command; the speaker's stream afterwards.
  std::string Run(Browser& b, const std::string& word, const std::string& arg = "", const std::string& c = "",
                  const std::string& d = "") {
    // Posts that follow too closely are refused as typed too fast, and three seconds are enough to
    // avoid that. They also add to the speaker's idle time, which many commands spend, so the
    // number of runs matters when a test expects a refusal for too little of it.
    server_.clock.Advance(3);
    b.Command(word, arg, c, d);
    // The return value is the stream, not the answer to the post. Refusals that come as an alert
    // are in the answer, and tests for those call Command directly.
    return b.Stream();
  }
  ChatServer server_;
};

TEST_F(CommandsTest, UnknownAndBlockedWords) {
  Browser a(server_);
  Arrive(a, "张三丰");
  EXPECT_TRUE(Has(Run(a, "飞升"), "parent.ShowSay('Red','提示','','','','不能处理的命令。'"));
  EXPECT_TRUE(Has(Run(a, "save"), "不能处理的命令。"));
  a.Slot().IsMember = true;
  Run(a, "S", "");  // a status other than "0" blocks every command but S and EXIT
  server_.clock.Advance(3);
  EXPECT_EQ(a.Command("act", "x").body, "<script>alert('你现在的状态不是在线，不能使用本命令。');</script>");
  // The clock has deliberately not moved since the refused post, so this one comes too soon.
  EXPECT_TRUE(Has(a.Command("退出").body, "输入太快"));  // the refusal counted as a post
  server_.clock.Advance(3);
  EXPECT_TRUE(Has(a.Command("退出").body, "你现在的状态不是在线"));
  server_.clock.Advance(3);
  // EXIT passes where 退出 was just refused, so the exception goes by the word as typed.
  EXPECT_EQ(a.Command("EXIT").body, "<script>top.window.close();</script>");
}

TEST_F(CommandsTest, EmotesEffectsTitlesAndShouts) {
  Browser a(server_), b(server_), far(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  Arrive(far, "王五郎", 2);
  // Throws away what the stream received while the others arrived, so that the next check sees
  // only the emote.
  a.Stream();
  EXPECT_TRUE(Has(Run(a, "act", "抱拳行礼", "", "李四娘"), "parent.ShowSay('','动作','张三丰','','李四娘','抱拳行礼'"));
  EXPECT_TRUE(Has(b.Stream(), "抱拳行礼"));

  // The table's checks in their order: members first, then the argument, then strength.
  EXPECT_TRUE(Has(Run(a, "T", "2", ""), "'red','提示','张三丰','','','该功能只有会员才可以使用！'"));
  // With the membership setting off, the same command gets past its first check and fails on the
  // missing text instead.
  server_.game.settings.Member = false;
  EXPECT_TRUE(Has(Run(a, "T", "2", ""), "命令格式错误，正确格式是：/T 特效号 内容"));
  EXPECT_TRUE(Has(Run(a, "T", "2", "hi"), "你的武功不够，或已经没有力气了。"));  // level 0
  a.Slot().Level = 600;
  // BODY marks where the speaker's text goes, and the second line has it twice to show that each
  // occurrence is filled. There are only two lines, so number 9 falls back to the last.
  server_.game.definitions.EffectList = {"<b>BODY</b>", "<i>BODY BODY</i>"};
  server_.clock.Advance(30);
  int64_t before = a.Slot().EnterTime;
  std::string effect = Run(a, "特效", "9", "好");
  EXPECT_TRUE(Has(effect, "parent.ShowSay('black','特效','张三丰','','','<i>好 好<\\/i>'")) << WireToUtf8(effect);
  // Idle time is counted from EnterTime, so moving it 30 seconds forward is how the effect is paid
  // for.
  EXPECT_EQ(a.Slot().EnterTime, before + 30);
  server_.clock.Advance(30);
  EXPECT_TRUE(Has(Run(a, "T", "-4", "好"), "'<b>好<\\/b>'"));  // clamped to the first line
  server_.game.definitions.EffectList.clear();
  server_.clock.Advance(30);
  before = a.Slot().EnterTime;
  EXPECT_TRUE(Has(Run(a, "T", "1", "好"), "本站没有设置特效。"));
  EXPECT_EQ(a.Slot().EnterTime, before);  // nothing charged

  // Level 600 was enough for an effect but is not for a title; the retry below has level 1001 and
  // a further minute of idle time.
  EXPECT_TRUE(Has(Run(a, "主题", "盟主大会"), "你的武功不够，或已经没有力气了。"));
  a.Slot().Level = 1001;
  server_.clock.Advance(60);
  Run(a, "TITLE", "盟主大会");
  EXPECT_TRUE(Has(far.Stream(), "'在聚贤大厅发千里传音<marquee border=1> 盟主大会</marquee>'"));  // every room

  EXPECT_TRUE(Has(Run(a, "叫喊", "", "", "李四娘"), "命令格式错，正确格式是：/叫喊 内容。"));
  // The markers %1 and %2 are sent out unfilled, with the names as separate arguments of ShowSay.
  EXPECT_TRUE(Has(Run(a, "叫喊", "喂", "", "无名"), "'red','提示','张三丰','','无名','%2不在线，无法对他喊话。'"));
  server_.clock.Advance(31);
  EXPECT_TRUE(Has(Run(a, "叫喊", "喂", "", "李四娘"), "'%1对着%2大声喊道：<b>喂</b>'"));
}

TEST_F(CommandsTest, TheQuizAcrossRooms) {
  Browser setter(server_), player(server_), other(server_);
  Arrive(setter, "张三丰");
  Arrive(player, "李四娘");
  Arrive(other, "王五郎", 2);
  EXPECT_TRUE(Has(Run(player, "回答", "x"), "现在没有人出题!"));
  EXPECT_TRUE(Has(Run(player, "出题", "q", "a"), "你不是管理员或高级管理员或者是权限不够，不能出题!"));
  setter.Slot().Sect = "高级管理员";
  EXPECT_TRUE(Has(Run(setter, "出题", "天下第一剑?", ""), "命令格式错，正确格式是：/出题 题目内容 答案!"));
  Run(setter, "出题", "天下\"第一\"剑?", "独孤|剑魔");
  std::string in_room2 = other.Stream();
  EXPECT_TRUE(Has(in_room2, "<b>天下\\\"第一\\\"剑?</b> [%1出题]"));
  EXPECT_TRUE(Has(in_room2, "<script>parent.DB(\"[出题] <b>天下第一剑?</b>\");</script>"));
  EXPECT_EQ(CurrentQuiz(server_.game).answers, "|独孤|剑魔|");

  for (const char* wrong : {"独孤|剑魔", "", "独"}) EXPECT_TRUE(Has(Run(player, "回答", wrong), "你回答错误！")) << wrong;
  int64_t before = player.Slot().EnterTime;
  Run(player, "答案", "剑魔");
  EXPECT_EQ(player.Slot().EnterTime, before - 1000);
  std::string heard = other.Stream();
  EXPECT_TRUE(Has(heard, "<u>%1答对题目增加泡点时间1000秒，正确答案是：剑魔</u>"));
  EXPECT_TRUE(Has(heard, "<script>parent.DB();</script>"));
  EXPECT_TRUE(CurrentQuiz(server_.game).question.empty());
  std::string log = ReadWholeFile(server_.site.File("logs/2026-12-12.log")).value_or("");
  EXPECT_TRUE(Has(log, " 出题:天下第一剑? 答案:独孤|剑魔\r\n"));
  EXPECT_TRUE(Has(log, " 回答:剑魔\r\n"));
}

TEST_F(CommandsTest, SelfCommands) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  server_.game.settings.Member = false;
  // Status text: the double quote would end the first-stream list, so it is dropped.
  Run(a, "S", "闭\"关");
  EXPECT_TRUE(Has(b.Stream(), "<script>parent.SetUser('张三丰','闭关','"));
  EXPECT_EQ(a.Slot().Status, "闭关");
  // Back to online, since any other status would block the commands that follow.
  Run(a, "S", "0");

  // The status sheet, escaped for its script string.
  std::string sheet = Run(a, "状态");
  EXPECT_TRUE(Has(sheet, "<script>parent.wb1('<p align=center>[我 的 状 态]<\\/p>"));
  EXPECT_TRUE(Has(sheet, "昵称:张三丰"));

  // Renaming for this room only: never to a reserved speaker or another character, even
  // one who is not here; one's own registered name may be taken back.
  Browser absent(server_);
  // Registered and logged in but never in a room, so the name can be found only among the stored
  // characters.
  absent.RegisterAndLogin("王五郎");
  // Four runs of three seconds have given only 12 seconds of idle time by now.
  EXPECT_TRUE(Has(Run(a, "换名", "剑圣"), "换名需要泡点时间100秒。"));
  server_.clock.Advance(100);
  // None of these refusals may cost anything. The idle time is 12 + 100 + 27 + 3 = 142 seconds at
  // the accepted rename below, so a single wrong charge of 100 would leave too little for it.
  for (const auto& [name, refusal] : std::vector<std::pair<std::string, std::string>>{
           {"", "命令格式错，正确格式是：/换名 新名字。"},
           {"一二三四五六", "换名失败，名字太长。"},
           {"剑", "换名失败，名字太短。"},
           {"剑圣a", "换名失败，该名字已经存在或非法。"},
           {"李四娘", "换名失败，该名字已经存在或非法。"},
           {"王五郎", "换名失败，该名字已经存在或非法。"},
           {"系统", "换名失败，该名字已经存在或非法。"},
           {"大家", "换名失败，该名字已经存在或非法。"},
           {"robber", "换名失败，该名字已经存在或非法。"}}) {
    EXPECT_TRUE(Has(Run(a, "换名", name), refusal)) << name;
  }
  // The room must not have heard of any of the refused names.
  EXPECT_FALSE(Has(b.Stream(), "ChangeName"));
  Run(a, "换名", "剑圣");
  EXPECT_TRUE(Has(b.Stream(), "<script>parent.ChangeName('张三丰','剑圣','"));
  EXPECT_EQ(a.Slot().Name, "剑圣");
  // The rename took 100 of the 142 seconds, and the 42 left do not pay for another.
  server_.clock.Advance(100);
  Run(a, "换名", "张三丰");
  EXPECT_TRUE(Has(b.Stream(), "<script>parent.ChangeName('剑圣','张三丰','"));
  server_.clock.Advance(100);
  Run(a, "换名", "剑圣");
  b.Stream();

  // Hiding is for the highest officers only.
  EXPECT_TRUE(Has(Run(b, "隐身"), "你不是高级管理员，不能使用该功能。"));
  EXPECT_TRUE(Has(Run(b, "现身"), "你还没有隐身过。"));
  b.Slot().Sect = "高级管理员";
  EXPECT_TRUE(Has(Run(b, "隐身"), "你成功地隐身了。"));
  // To the others, hiding looks exactly like leaving, and coming back like a new arrival.
  EXPECT_TRUE(Has(a.Stream(), "<script>parent.UserLeave('李四娘','"));
  EXPECT_TRUE(Has(Run(b, "隐身"), "你已经隐身过了。"));
  EXPECT_TRUE(Has(Run(b, "现身"), "你成功地现身了。"));
  EXPECT_TRUE(Has(a.Stream(), "<script>parent.AddUser('李四娘'"));

  // The trap catches the entrant of the marked slot.
  EXPECT_TRUE(Has(Run(a, "陷阱", "0"), "陷阱范围超出最大容量：1--200"));
  EXPECT_TRUE(Has(Run(a, "XJ", "4"), "你现在行动力不够或武功不够。"));
  a.Slot().Level = 31;
  server_.clock.Advance(60);
  Run(a, "陷阱", "4");
  EXPECT_EQ(server_.RoomAt(1).traps.trap_slot, 4);
  // A room holds one trap at a time, so the second is refused although the first has caught nobody
  // yet.
  EXPECT_TRUE(Has(Run(a, "陷阱", "5"), "聊天室内已经有一个陷阱了。"));
  Browser victim(server_);
  victim.RegisterAndLogin("赵六哥");
  victim.Enter(1);  // slot 3: the fourth slot
  EXPECT_TRUE(Has(a.Stream(), "突然[轰]的一声，%2掉进了陷阱里"));
  // The loss is read from the database, which shows that it was written to the victim's row and
  // not just kept in the room.
  EXPECT_EQ(server_.game.Db().Query("select N2 from Y where ID=?", {victim.Id()}).Int("N2"), -1000);
  // The trap is spent by its first victim, and -1 means that none is set.
  EXPECT_EQ(server_.RoomAt(1).traps.trap_slot, -1);
}

TEST_F(CommandsTest, DedicationsNeedATargetAndTime) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  // The harness switches membership on, so the first refusal is about that. Each later call clears
  // one more hurdle: the argument, the person addressed, then the idle time, of which four runs
  // have given only 12 seconds.
  EXPECT_TRUE(Has(Run(a, "点歌", "笑傲江湖"), "你不是会员，不能使用本功能。"));
  a.Slot().IsMember = true;
  EXPECT_TRUE(Has(Run(a, "点歌", ""), "命令格式错，正确格式是：/点歌 歌名 或 /送礼 礼名。"));
  EXPECT_TRUE(Has(Run(a, "点歌", "笑傲江湖", "", "无名"), "%2不在线，无法使用。"));
  EXPECT_TRUE(Has(Run(a, "点歌", "笑傲江湖", "", "李四娘"), "你已经没有力气了。"));
  server_.clock.Advance(30);
  Run(a, "送礼", "玫瑰", "", "李四娘");
  EXPECT_TRUE(Has(b.Stream(), "parent.ShowSay('black','送礼','张三丰','','李四娘','玫瑰'"));
}

// A command whose database fails answers with its own error text and logs one line.
TEST_F(CommandsTest, AFailingCommandLeavesALogLine) {
  Browser a(server_);
  Arrive(a, "张三丰");
  // Removing the table makes the save's own statement fail while the connection and the server
  // stay usable.
  server_.game.Db().Execute("drop table Y");
  server_.clock.Advance(600);
  EXPECT_TRUE(Has(Run(a, "保存"), "'调用保存点数程序时出错。'"));
  std::string what = " 命令 保存 出错（角色 " + std::to_string(a.Id()) + "）：";
  const auto& lines = server_.screen.lines;
  auto logged = [&](const std::string& line) { return Has(line, what); };
  // Exactly one line is wanted, and the ASSERT also guards the find below, which would otherwise
  // dereference the end.
  ASSERT_EQ(std::count_if(lines.begin(), lines.end(), logged), 1);
  std::string line = *std::find_if(lines.begin(), lines.end(), logged);
  EXPECT_GT(line.size(), line.find(what) + what.size());  // the error follows
  // A database message may contain line breaks, which would split the entry in the log.
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

TEST_F(CommandsTest, ConsoleTimersTrimCountAndAnnounce) {
  std::vector<std::unique_ptr<test::LoopbackSocket>> idle;
  for (int i = 0; i < 21; ++i) idle.push_back(std::make_unique<test::LoopbackSocket>(server_.GamePort()));
  Browser a(server_);
  Arrive(a, "张三丰");  // its requests' connections are closed by now
  server_.Pump();
  server_.game.settings.AD = "新区开张";
  server_.host.OnHousekeepingTick();
  server_.Pump();
  int closed = 0;
  for (auto& s : idle) {
    s->Take();
    closed += s->Closed();
  }
  EXPECT_EQ(closed, 10);
  EXPECT_EQ(server_.game.View().rows[0].sockets, "21");
  EXPECT_EQ(server_.game.View().online_text, "在线 1 人");
  EXPECT_EQ(ReadWholeFile(server_.site.File("www/Count.js")), "document.write('1');\r\n");
  EXPECT_TRUE(Has(a.Stream(), "parent.ShowSay('Green','广告','','','','新区开张'"));

  server_.game.settings.AD = "";
  server_.host.OnHousekeepingTick();
  EXPECT_EQ(a.Stream(), "");

  // Resource discoveries: the one visitor in the rooms gives 5, and 7 for herbs.
  server_.game.stats.online_total = 3;  // the last tick's count does not matter
  bool herbs_seen = false;
  for (int tick = 0; tick < 40 && !herbs_seen; ++tick) {
    GatherPools before = ReadGatherPools(server_.game);
    server_.host.OnGatherTick();
    GatherPools after = ReadGatherPools(server_.game);
    for (size_t k = 0; k < 5; ++k) {
      int added = after[k] - before[k];
      if (added != 0) {
        EXPECT_EQ(added, k == 3 ? 7 : 5) << k;
      }
      herbs_seen = herbs_seen || (k == 3 && added == 7);
    }
    int64_t interval = server_.host.GatherTimer().Interval();
    EXPECT_GE(interval, 60000);
    EXPECT_LT(interval, 240000);
  }
  EXPECT_TRUE(herbs_seen);
  EXPECT_TRUE(Has(a.Stream(), "西面的深山里有许多药材可以采集(7个)"));
}

}  // namespace
}  // namespace jade
