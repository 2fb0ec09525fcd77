// The officers' commands in a room: the rank ladder as a table of who may remove whom,
// then addresses (look-up, masks, bans that refuse the next connection), watching private
// talk, the duel mode and the notice.
#include "actions/officers.h"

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

// Shares one server among a test's browsers, all of whom arrive in room 1. Rank is given by
// writing Sect and Identity straight into a visitor's slot, after which Run sends the command.
class OfficersTest : public ::testing::Test {
 protected:
  void Arrive(Browser& b, const std::string& name) {
    b.Watch(name, 1);
  }
  std::string Run(Browser& b, const std::string& word, const std::string& arg, const std::string& target,
                  const std::string& c = "") {
    server_.clock.Advance(3);
    // An answer can come in the reply to the request or on the speaker's stream, so both are
    // joined. Pump runs before the stream is read, so that what the command queued has been
    // delivered.
    std::string seen = b.Command(word, arg, c, target).body;
    server_.Pump();
    return seen + b.Stream();
  }
  std::string Text(Browser& b, const std::string& column) {
    // A column name cannot be bound as a parameter, so it is joined into the statement, while the
    // ID is bound. This reads the stored row, which can differ from the visitor's slot.
    return server_.game.Db().Query("select " + column + " from Y where ID=?", {b.Id()}).Text(size_t{0});
  }
  ChatServer server_;
};

// One attempt by a speaker to remove a target, with the sect and identity of both. The refusal
// text doubles as the switch between the two outcomes.
struct LadderCase {
  const char* word;
  const char* speaker_sect;
  const char* speaker_identity;
  const char* target_sect;
  const char* target_identity;
  const char* refusal;  // nullptr: the target is removed
};

TEST(OfficersLadder, WhoMayRemoveWhom) {
  const char* const kNotMaster = "你不是他的师傅、也不是他的掌门，以及六扇门、管理员或高级管理员，不能使用本命令。";
  // The rows come in groups by command. For 踢出, the head of 峨眉 may remove a disciple of his own
  // sect, but not another head of it and not a disciple while he himself leads 武当. A 高级管理员 may
  // remove a 管理员 even when that one is 掌门.
  const LadderCase cases[] = {
      {"踢出", "六扇门", "捕快", "峨眉", "弟子", nullptr},
      {"踢出", "六扇门", "捕快", "管理员", "弟子", "不能越级踢人。"},
      {"踢出", "管理员", "弟子", "高级管理员", "弟子", "不能越级踢人。"},
      {"踢出", "高级管理员", "弟子", "管理员", "掌门", nullptr},
      {"踢出", "峨眉", "掌门", "峨眉", "弟子", nullptr},
      {"踢出", "峨眉", "掌门", "峨眉", "掌门", "不能越级踢人。"},
      {"踢出", "管理员", "弟子", "管理员", "掌门", "不能越级踢人。"},
      {"踢出", "武当", "掌门", "峨眉", "弟子", kNotMaster},
      {"踢出", "峨眉", "弟子", "峨眉", "弟子", kNotMaster},
      {"逮捕", "六扇门", "捕快", "峨眉", "弟子", "你不是管理员或高级管理员，不能使用本命令。"},
      {"逮捕", "管理员", "弟子", "峨眉", "弟子", nullptr},
      {"逮捕", "管理员", "弟子", "高级管理员", "弟子", "不能越级踢人。"},
      {"刑拘", "管理员", "弟子", "峨眉", "弟子", "你不是高级管理员，不能使用本命令。"},
      {"刑拘", "高级管理员", "掌门", "高级管理员", "掌门", "不能越级踢人。"},
      {"刑拘", "高级管理员", "弟子", "峨眉", "掌门", nullptr},
      {"拘留", "峨眉", "掌门", "峨眉", "弟子", nullptr},
      {"禁闭", "武当", "掌门", "峨眉", "弟子", "你不是管理员或高级管理员或掌门人，不要再使用本命令。"},
      {"拘留", "管理员", "弟子", "高级管理员", "弟子", "你无权拘留高级管理员。"},
      {"拘留", "管理员", "弟子", "管理员", "掌门", "你无权拘留高级管理员。"},
      {"拘留", "管理员", "弟子", "管理员", "弟子", nullptr},
  };
  for (const LadderCase& c : cases) {
    // A new server for each row lets the same two names be registered again and keeps a removal in
    // one row from affecting the next.
    ChatServer server;
    Browser officer(server), target(server);
    for (auto [b, name] : {std::pair{&officer, "官差"}, std::pair{&target, "路人"}}) {
      b->RegisterAndLogin(name);
      b->Enter(1);
      b->OpenStream(1);
    }
    Room& room = server.RoomAt(1);
    // The slot number comes from the cID cookie, so the ranks below land on the visitor that this
    // browser entered as.
    Visitor& s = room.Slot(std::stoi(officer.Cookie("cID")));
    Visitor& t = room.Slot(std::stoi(target.Cookie("cID")));
    s.Sect = c.speaker_sect;
    s.Identity = c.speaker_identity;
    t.Sect = c.target_sect;
    t.Identity = c.target_identity;
    // Reading the stream here discards the lines from entering, so the checks below see what the
    // command caused.
    officer.Stream();
    server.clock.Advance(3);
    officer.Command(c.word, "捣乱", "", "路人");
    server.Pump();
    std::string seen = officer.Stream();
    std::string what = std::string(c.word) + " " + c.speaker_sect + "/" + c.speaker_identity + " -> " + c.target_sect +
                       "/" + c.target_identity;
    // A refusal must leave the target in the room. A removal must both free the slot and send the
    // DelUser call, whose quotes arrive escaped with backslashes.
    if (c.refusal) {
      EXPECT_TRUE(Has(seen, c.refusal)) << what << "\n" << WireToUtf8(seen);
      EXPECT_TRUE(room.FindSlotByName("路人").has_value()) << what;
    } else {
      EXPECT_FALSE(room.FindSlotByName("路人").has_value()) << what << "\n" << WireToUtf8(seen);
      EXPECT_TRUE(Has(seen, "parent.DelUser(\\'路人\\')")) << what;
    }
  }
}

// The right of a master rests on the student's Master matching the speaker's stored name. The
// first half changes the slot name to fit and is refused; the second half changes Master to 师父,
// the name he registered with, and succeeds.
TEST_F(OfficersTest, AMasterKicksHisStudentByHisStoredNameOnly) {
  Browser master(server_), student(server_);
  Arrive(master, "师父");
  Arrive(student, "徒弟");
  student.Slot().Master = "老王";
  master.Slot().Name = "老王";  // a rename in the room wins no rights
  EXPECT_TRUE(Has(Run(master, "踢出", "顽皮", "徒弟"), "你不是他的师傅"));
  student.Slot().Master = "师父";
  master.Slot().Name = "师父";
  // The line goes out with %1 and %2 still in it, so the checks look for the markers and not for
  // the names.
  std::string seen = Run(master, "踢出", "顽皮", "徒弟");
  EXPECT_TRUE(Has(seen, "<b>%2因顽皮被无%1赶出了聊天室。</b>")) << WireToUtf8(seen);
  EXPECT_FALSE(server_.InRoom("徒弟"));
  EXPECT_TRUE(Has(Run(master, "踢出", "顽皮", "徒弟", "徒弟"), "徒弟不在线，无法踢出操作。"));
}

// An arrest has to outlast the visit, so the test reads the stored row as well as the room's line:
// C11 holds the state 狱, and C7 the officer's name followed by 逮捕. An empty reason is answered
// with the usage text.
TEST_F(OfficersTest, ArrestWritesTheStateAndTellsTheRoom) {
  Browser officer(server_), target(server_), bystander(server_);
  Arrive(officer, "捕头");
  Arrive(target, "飞贼");
  Arrive(bystander, "看客");
  officer.Slot().Sect = "管理员";
  std::string seen = Run(officer, "逮捕", "偷盗", "飞贼");
  EXPECT_TRUE(Has(bystander.Stream(), "<b>%2被管理员%1关进了牢里。原因：偷盗</b>"));
  EXPECT_EQ(Text(target, "C11"), "狱");
  EXPECT_EQ(Text(target, "C7"), "捕头逮捕");
  EXPECT_TRUE(Has(Run(officer, "逮捕", "", "看客"), "命令格式错，正确格式是：/逮捕 逮捕原因。"));
}

// The officer's sect rises step by step to find where each command opens: with none set a warning
// is refused, 六扇门 may warn but not bomb, and 高级管理员 may bomb.
TEST_F(OfficersTest, WarningAndBomb) {
  Browser officer(server_), target(server_);
  Arrive(officer, "捕头");
  Arrive(target, "闹事者");
  EXPECT_TRUE(Has(Run(officer, "警告", "安静", "闹事者"), "你不是六扇门、管理员或高级管理员，不能使用本命令。"));
  officer.Slot().Sect = "六扇门";
  EXPECT_TRUE(Has(Run(officer, "警告", "安静", "闹事者"), "'Red','警告','捕头','严肃地','闹事者','<b>六扇门%1严肃地对%2说：安静</b>'"));
  EXPECT_TRUE(Has(Run(officer, "炸弹", "捣乱", "闹事者"), "你不是高级管理员，不能使用该命令。"));
  officer.Slot().Sect = "高级管理员";
  std::string seen = Run(officer, "炸弹", "捣乱", "闹事者");
  EXPECT_TRUE(Has(seen, "%2因捣乱被管理员%1用炸弹炸出了聊天室。")) << WireToUtf8(seen);
  // A bomb differs from a kick in what is sent: the target's own stream gets a script that closes
  // its window, and the officer sees no DelUser call, though the target has left the room.
  EXPECT_FALSE(Has(seen, "DelUser"));
  EXPECT_TRUE(Has(target.Stream(), "<script>parent.close();</script>"));
  EXPECT_FALSE(server_.InRoom("闹事者"));
}

TEST(OfficersAddresses, Masks) {
  const struct {
    const char* address;
    int keep;
    const char* shown;
  } cases[] = {{"10.1.2.3", 3, "10.1.2.*"}, {"10.1.2.3", 1, "10.*.*.*"}, {"10.1.2.3", 4, "10.1.2.3"},
               {"10.1.2.3", 0, "*.*.*.*"},   {"10.1.2.3", -2, "*.*.*.*"}, {"10", 3, "10.*"}};
  for (const auto& c : cases) EXPECT_EQ(MaskedAddress(c.address, c.keep), c.shown) << c.address << " " << c.keep;
}

// Membership or office comes first, then the level: against a target at level 5, a looker at 14 is
// refused and one at 15 passes, with the last part masked. A 管理员 needs no level, as 0 shows, and
// sees the whole address.
TEST_F(OfficersTest, LookingUpAnAddressNeedsLevelsOrOffice) {
  Browser looker(server_), target(server_);
  Arrive(looker, "好奇者");
  Arrive(target, "路人");
  target.Slot().Level = 5;
  EXPECT_TRUE(Has(Run(looker, "看IP", "", "路人"), "该功能只有会员、管理员才可以使用！"));
  looker.Slot().IsMember = true;
  looker.Slot().Level = 14;
  EXPECT_TRUE(Has(Run(looker, "看IP", "", "路人"), "你的修行或权限不够，无法查看别人的IP地址。"));
  looker.Slot().Level = 15;
  EXPECT_TRUE(Has(Run(looker, "看IP", "", "路人"), "%2的IP地址为:127.0.0.*"));
  looker.Slot().Sect = "管理员";
  looker.Slot().Level = 0;
  EXPECT_TRUE(Has(Run(looker, "GETIP", "", "路人"), "%2的IP地址为:127.0.0.1"));
}

TEST_F(OfficersTest, BanListAndLift) {
  Browser officer(server_);
  Arrive(officer, "捕头");
  officer.Slot().Sect = "高级管理员";
  // Lifting a ban that does not exist is answered as such, so the later lift is known to have
  // found something.
  EXPECT_TRUE(Has(Run(officer, "解IP", "10.0.0.7", ""), "没有被封"));
  std::string seen = Run(officer, "封IP", "10.0.0.7", "");
  EXPECT_TRUE(Has(seen, "<b>IP地址 10.0.0.7 被高级管理员%1封住了。</b>")) << WireToUtf8(seen);
  EXPECT_TRUE(server_.game.access.IsBanned("10.0.0.7"));
  std::string list = Run(officer, "列IP", "", "");
  EXPECT_TRUE(Has(list, "parent.wb1('[被封IP列表] <br>")) << WireToUtf8(list);
  EXPECT_TRUE(Has(list, "<tr><td>10.0.0.7<td>捕头 "));
  // The ban now fills two entries. One lift has to clear both, or IsBanned below would still find
  // the address.
  server_.game.access.banned[7].address = "10.0.0.7";  // listed twice
  EXPECT_TRUE(Has(Run(officer, "解IP", "10.0.0.7", ""), "<b>IP地址 10.0.0.7 被高级管理员%1解开了。</b>"));
  EXPECT_FALSE(server_.game.access.IsBanned("10.0.0.7"));
}

TEST_F(OfficersTest, ABanRefusesTheNextConnection) {
  Browser officer(server_), other(server_);
  Arrive(officer, "捕头");
  officer.Slot().Sect = "高级管理员";
  // Proves that this address can connect before the ban. Without it, the failures below could have
  // another cause.
  ASSERT_TRUE(other.Get(server_.RoomPort(1), "/Info.xsl?A=0").ok);
  Run(officer, "封IP", "127.0.0.1", "");
  // The ban holds on the game port as well as on the room's port, since both look-ups come from
  // 127.0.0.1.
  EXPECT_FALSE(other.Get(server_.RoomPort(1), "/Info.xsl?A=0").ok);
  EXPECT_FALSE(other.Get(server_.GamePort(), "/index.htm").ok);
}

TEST_F(OfficersTest, AFullBanTableRefusesInsteadOfPretending) {
  Browser officer(server_);
  Arrive(officer, "捕头");
  officer.Slot().Sect = "高级管理员";
  // Every entry is taken by a different address, so there is no free one left. The officer must
  // get the refusal, the room must not be told that the address was banned, and the address must
  // stay unbanned.
  for (auto& b : server_.game.access.banned) b.address = "10.0.0.9";
  std::string seen = Run(officer, "封IP", "10.0.0.1", "");
  EXPECT_TRUE(Has(seen, "被封的IP地址已满")) << WireToUtf8(seen);
  EXPECT_FALSE(Has(seen, "封住了"));
  EXPECT_FALSE(server_.game.access.IsBanned("10.0.0.1"));
}

// The command is a switch: the first use opens the watch and the next one closes it. In between, a
// line from 甲某 to 乙某 must reach the officer, who is neither of them.
TEST_F(OfficersTest, WatchingPrivateTalk) {
  Browser boss(server_), a(server_), b(server_);
  Arrive(boss, "总管");
  Arrive(a, "甲某");
  Arrive(b, "乙某");
  EXPECT_TRUE(Has(Run(boss, "私聊", "", ""), "你无权查看私聊。"));
  boss.Slot().Sect = "高级管理员";
  EXPECT_TRUE(Has(Run(boss, "私聊", "", ""), "查看私聊功能已经成功打开。"));
  server_.clock.Advance(3);
  a.Say("l=S&w=1&t=" + UrlComponent("乙某") + "&s=secret&c=black");
  server_.Pump();
  EXPECT_TRUE(Has(boss.Stream(), "secret"));
  EXPECT_TRUE(Has(Run(boss, "私聊", "", ""), "查看私聊功能已经成功关闭。"));
  // With Scout set, only the names it lists may watch, by their stored names.
  server_.game.settings.Scout = ",甲某,";
  // The speaker is still 高级管理员, so this shows that a filled Scout list takes the place of rank.
  EXPECT_TRUE(Has(Run(boss, "私聊", "", ""), "你无权查看私聊。"));
  boss.Slot().Name = "甲某";
  // Taking a listed name in the room does not help, because the stored name is compared. The real
  // 甲某 passes below without an office.
  EXPECT_TRUE(Has(Run(boss, "私聊", "", ""), "你无权查看私聊。"));
  EXPECT_TRUE(Has(Run(a, "私聊", "", ""), "查看私聊功能已经成功打开。"));
}

// Setting the duel mode needs both the sect 高级管理员 and the identity 掌门: the first try has the sect
// alone and is refused. The mode belongs to one room, so room 2 stays as it was.
TEST_F(OfficersTest, DuelModeAndNotice) {
  Browser boss(server_), other(server_);
  Arrive(boss, "总管");
  Arrive(other, "甲某");
  boss.Slot().Sect = "高级管理员";
  EXPECT_TRUE(Has(Run(boss, "设置", "开", ""), "你无权设置比武状态。"));
  boss.Slot().Identity = "掌门";
  EXPECT_TRUE(Has(Run(boss, "设置", "比武", ""), "正式比武开始"));
  EXPECT_TRUE(server_.RoomAt(1).FormalDuel);
  EXPECT_FALSE(server_.RoomAt(2).FormalDuel);
  EXPECT_TRUE(Has(Run(boss, "设置", "关", ""), "正式比武停止"));
  EXPECT_FALSE(server_.RoomAt(1).FormalDuel);
  std::string seen = Run(boss, "通告", "今夜宵禁", "");
  EXPECT_TRUE(Has(seen, "'blue','通告','总管','','','<B>今夜宵禁</B>'")) << WireToUtf8(seen);
  // The notice is kept in the game's settings besides being sent to the room. That is why a stream
  // opened afterwards, as below, still shows it.
  EXPECT_EQ(server_.game.settings.Message, "今夜宵禁");
  other.CloseStream();
  other.OpenStream(1);
  EXPECT_TRUE(Has(other.Stream(), "〖通告〗今夜宵禁"));
}

}  // namespace
}  // namespace jade
