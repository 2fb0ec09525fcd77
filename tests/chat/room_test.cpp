// Rooms end to end over loopback, in this process, with the clock pinned.
#include "chat/room.h"

#include "chat/chat_harness.h"
#include "chat/room_settings.h"
#include "game/page_frame.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

class RoomTest : public ::testing::Test {
 protected:
  // A logged-in player inside room k with an open stream.
  void Arrive(Browser& b, const std::string& name, int k = 1) {
    b.RegisterAndLogin(name);
    ASSERT_TRUE(Has(b.Enter(k).body, "<script>this.location.href='/chat1.htm'</script>"));
    b.OpenStream(k);
  }
  ChatServer server_;
};

// What a script string literal holds once read: each backslash takes the next character.
std::string ReadLiteral(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) out += text[i] == '\\' && i + 1 < text.size() ? text[++i] : text[i];
  return out;
}

TEST(ParseTimeOfDay, TakesHoursMinutesAndSecondsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<int> seconds;
  } cases[] = {
      {"00:00:01", 1}, {"23:59:00", 86340}, {"8:05", 8 * 3600 + 300}, {"007:00:00", 7 * 3600},
      {"24:00", std::nullopt}, {"12:60", std::nullopt}, {"12:00:60", std::nullopt}, {"12", std::nullopt},
      {"12:", std::nullopt}, {"12:00:", std::nullopt}, {"12:00:00:", std::nullopt}, {"12:30x", std::nullopt},
      {" 12:30", std::nullopt}, {"+5:00", std::nullopt}, {"", std::nullopt},
      // Fields too large for an int must not wrap around into a time of day.
      {"4294967301:00", std::nullopt}, {"00:4294967306", std::nullopt}, {"99999999999999999999:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTimeOfDay(c.text), c.seconds) << c.text;
}

TEST(DelUserInText, TheNameComesThroughTheLinesStringAndItsOwn) {
  const std::string name = "a'b\\c\"d";
  std::string page_gets = ReadLiteral(DelUserInText(name));  // the line's own string, as the page reads it
  const std::string head = "<script>parent.DelUser('", tail = "')</script>";
  ASSERT_EQ(page_gets.rfind(head, 0), 0u) << page_gets;
  ASSERT_EQ(page_gets.substr(page_gets.size() - tail.size()), tail) << page_gets;
  EXPECT_EQ(ReadLiteral(page_gets.substr(head.size(), page_gets.size() - head.size() - tail.size())), name);
}

TEST_F(RoomTest, TwoVisitorsSeeEachOtherAndTalk) {
  Browser a(server_), b(server_), watcher(server_);
  Arrive(a, "张三丰");
  std::string prologue = a.Stream();
  std::string frame_policy = "Content-Security-Policy: frame-ancestors 'self'";
  for (int k = 0; k <= 3; ++k) frame_policy += " http://localhost:" + std::to_string(server_.GamePort() + k);
  EXPECT_EQ(prologue.rfind("HTTP/1.1 200 OK\r\nServer: JADE Server/1.2\r\nAccept-Ranges: bytes\r\n"
                           "Content-Type: text/html\r\n" + frame_policy + "\r\n\r\n<html>\r\n<head>\r\n"
                           "<meta http-equiv=\"content-type\" content=\"text/html; charset=gb2312\">\r\n",
                           0),
            0u);
  for (const char* part : {"<script>parent.RoomName='聚贤大厅';</script>\r\n", "<script>parent.MyName='张三丰';</script>\r\n",
                           "<script>parent.MainBody();parent.MyBody();</script>\r\n", "parent.ClearUser();\r\n",
                           "parent.AddRoom('聚贤大厅');\r\nparent.AddRoom('新手村');\r\nparent.AddRoom('英雄擂台');\r\n",
                           "parent.AddUser(\"张三丰\",\"男\", \"无\", \"无\", \"无\", \"无\", \"0\", \"1\",\"0\",false,\"\");\r\n",
                           "parent.UserList();\r\n</script>\r\n",
                           "<script>parent.wb1('<font color=red><b>〖通告〗请大家保护好自己的帐号，不要随便把密码告诉别人。</b></font><br>');\r\n</script>"}) {
    EXPECT_TRUE(Has(prologue, part)) << part;
  }

  Arrive(b, "李四娘");
  EXPECT_TRUE(Has(a.Stream(), "<script>parent.AddUser('李四娘','男', '无', '无', '无', '无', '0','1','"));
  std::string b_prologue = b.Stream();
  EXPECT_TRUE(Has(b_prologue, "parent.AddUser(\"张三丰\""));
  EXPECT_TRUE(Has(b_prologue, "parent.AddUser(\"李四娘\""));

  server_.clock.Advance(5);
  auto said = a.Say("l=S&w=&c=blue&f=" + UrlComponent("笑着") + "&t=&s=" + UrlComponent("大家好'</script>") + "&i=");
  EXPECT_EQ(said.body, "<html></html>");
  std::string line = "<script>parent.ShowSay('blue','','张三丰','笑着','','大家好`[/script>','12:00:05','')</script>\r\n";
  EXPECT_EQ(a.Stream(), line);
  EXPECT_EQ(b.Stream(), line);
  EXPECT_EQ(server_.RoomAt(1).Slot(1).ChatBonus, 2);

  Arrive(watcher, "王五郎");
  server_.RoomAt(1).WatchSlot = 3;
  a.Stream();
  b.Stream();
  watcher.Stream();
  server_.clock.Advance(5);
  a.Say("l=S&w=1&c=red&t=" + UrlComponent("李四娘") + "&s=" + UrlComponent("悄悄话"));
  std::string whisper = "<script>parent.ShowSay('red','私聊','张三丰','','李四娘','悄悄话','12:00:10','')</script>\r\n";
  EXPECT_EQ(a.Stream(), whisper);
  EXPECT_EQ(b.Stream(), whisper);
  EXPECT_EQ(watcher.Stream(), whisper);  // the officer watching private talk
  server_.clock.Advance(5);
  a.Say("l=S&w=1&t=" + UrlComponent("无名氏") + "&s=x");
  EXPECT_EQ(a.Stream(), "<script>alert('无名氏不在线。');</script>");
  EXPECT_EQ(b.Stream(), "");
}

TEST_F(RoomTest, SayRefusesLostSessionsMissingStreamsAndHaste) {
  Browser a(server_);
  a.room = 1;
  EXPECT_EQ(a.Say("l=S&s=x").body, "<script>alert('未发现你的在线资料，可能是断线了，请再试一次或重新登录。');</script>");
  a.RegisterAndLogin("张三丰");
  a.Enter(1);
  EXPECT_TRUE(Has(a.Say("l=S&s=x").body, "你已经与服务器断开连接了，\\n请按“清屏”重新建立联接。"));
  a.OpenStream(1);
  a.Stream();
  EXPECT_EQ(a.Say("l=S&s=x").body, "<script>alert('输入太快，请慢一点。');</script>");  // within 3 s of the stream
  server_.clock.Advance(3);
  EXPECT_EQ(a.Say("l=S&s=x").body, "<html></html>");
  server_.clock.Advance(2);
  EXPECT_TRUE(Has(a.Say("l=S&s=y").body, "输入太快"));
  server_.clock.Advance(1);
  EXPECT_EQ(a.Say("l=S&s=z").body, "<html></html>");  // a refused post does not move the clock of the last one
  server_.clock.Advance(3);
  EXPECT_EQ(a.Command("save").body, "<html></html>");
  EXPECT_TRUE(Has(a.Stream(), "不能处理的命令。"));
  a.Cookie("cID") = "99999";
  EXPECT_TRUE(Has(a.Say("l=S&s=x").body, "未发现你的在线资料"));
}

TEST_F(RoomTest, OnlyStreamsThatHadNothingSinceTheLastBeatGetAKeepAlive) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  EXPECT_TRUE(Has(a.Stream(), "parent.BeatEvery=20;</script>\r\n"));  // what the page waits for
  Arrive(b, "李四娘");
  b.Stream();
  a.Stream();
  Room& room = server_.RoomAt(1);
  room.BeatIdleStreams();  // both have had their lists since they opened
  server_.Pump();
  EXPECT_EQ(a.Stream(), "");
  server_.clock.Advance(3);
  a.Say("l=S&s=hello");
  b.Stream();
  b.CloseStream();  // gone: nothing is sent his way
  room.BeatIdleStreams();  // a had the line since the last beat
  server_.Pump();
  EXPECT_TRUE(Has(a.Stream(), "hello"));
  room.BeatIdleStreams();
  server_.Pump();
  EXPECT_EQ(a.Stream(), "<script></script>\r\n");
  room.BeatIdleStreams();  // the keep-alive itself is not traffic of the room's
  server_.Pump();
  EXPECT_EQ(a.Stream(), "<script></script>\r\n");
}

// The number of the last line in a stream's text, and the room's run it names.
std::string LastMark(const std::string& text) {
  size_t at = text.rfind("<script n=");
  return at == std::string::npos ? "0" : text.substr(at + 10, text.find('>', at) - at - 10);
}
std::string EpochIn(const std::string& text) {
  size_t at = text.find("parent.RoomEpoch='");
  return at == std::string::npos ? "" : text.substr(at + 18, text.find('\'', at + 18) - at - 18);
}

TEST_F(RoomTest, AStreamOpenedAgainGetsWhatItMissedOnceInOrderAndNobodyElsesWhispers) {
  Browser a(server_), b(server_), c(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  Arrive(c, "王五");
  std::string seen = b.MarkedStream();
  std::string epoch = EpochIn(seen), last = LastMark(seen);
  ASSERT_FALSE(epoch.empty());
  b.CloseStream();  // a blip: the slot stays his
  server_.Pump();
  auto say = [&](const std::string& fields) {
    server_.clock.Advance(3);
    EXPECT_EQ(a.Say(fields).body, "<html></html>");
  };
  say("l=S&s=one");
  say("l=S&w=1&t=" + UrlComponent("李四娘") + "&s=for-b");
  say("l=S&w=1&t=" + UrlComponent("王五") + "&s=for-c");
  say("l=S&s=two");

  b.OpenStream(1, "?E=" + epoch + "&N=" + last);
  std::string replay = b.Stream();
  size_t one = replay.find("one"), for_b = replay.find("for-b"), two = replay.find("two");
  ASSERT_NE(two, std::string::npos) << replay;
  EXPECT_LT(one, for_b);
  EXPECT_LT(for_b, two);
  EXPECT_EQ(replay.rfind("one"), one);  // once
  EXPECT_EQ(replay.find("for-c"), std::string::npos);
  EXPECT_FALSE(Has(replay, "〖通告〗"));  // the notice was not missed
  EXPECT_FALSE(Has(replay, "parent.Missed"));
  say("l=S&s=three");  // and the stream goes on
  EXPECT_TRUE(Has(b.Stream(), "three"));

  // Once his place is gone, a page opening its stream again is told so, without an alert.
  server_.RoomAt(1).ReleaseSlot(FormNumber(b.Cookie("cID")));
  b.OpenStream(1, "?E=" + epoch + "&N=" + last);
  EXPECT_TRUE(Has(b.Stream(), "<script>parent.Gone&&parent.Gone();</script>"));
}

TEST_F(RoomTest, AResumeThatTheRingCannotServeIsToldAndGetsTheRoomsListsAfresh) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  std::string seen = b.MarkedStream();
  std::string epoch = EpochIn(seen), last = LastMark(seen);
  server_.RoomAt(1).Ring().SetLimits(2, 300'000'000);
  b.CloseStream();
  server_.Pump();
  for (const char* line : {"l=S&s=one", "l=S&s=two", "l=S&s=three"}) {
    server_.clock.Advance(3);
    a.Say(line);
  }
  for (const std::string& query : {"?E=" + epoch + "&N=" + last, "?E=another-run&N=" + last}) {
    b.OpenStream(1, query);
    std::string answer = b.Stream();
    EXPECT_TRUE(Has(answer, "parent.Missed")) << query;
    EXPECT_TRUE(Has(answer, "parent.ClearUser();")) << query;
    EXPECT_TRUE(Has(answer, "parent.AddUser(\"张三丰\"")) << query;
    EXPECT_FALSE(Has(answer, "three")) << query;
  }
}

TEST_F(RoomTest, StreamsAreForTheirOwnersAndASecondOneTakesOver) {
  Browser a(server_), stranger(server_);
  Arrive(a, "张三丰");
  a.Stream();
  for (const char* cookies : {"", "cID=999; Rnd=1", "cID=1; Rnd=2", "cID=2; Rnd=1"}) {
    stranger.Cookie("cID");
    test::Answer answer = stranger.Get(server_.RoomPort(1), "/Connect.xsl");
    (void)cookies;
    EXPECT_EQ(answer.body, kNotLoggedInScript);
  }
  Browser second(server_);
  second.Cookie("cID") = a.Cookie("cID");
  second.Cookie("Rnd") = a.Cookie("Rnd");
  second.room = 1;
  second.OpenStream(1);
  EXPECT_TRUE(Has(a.Stream(), "parent.ShowSay('Red','断开','','','张三丰','你的连接被另一个终端占用，他的IP是：127.0.0.1'"));
  EXPECT_TRUE(Has(second.Stream(), "<script>parent.MyName='张三丰';</script>"));
  server_.clock.Advance(5);
  second.Say("l=S&s=hi");
  EXPECT_EQ(a.Stream(), "");  // the old stream hears nothing more
  EXPECT_TRUE(Has(second.Stream(), "'hi'"));

  server_.clock.Advance(200);  // a reconnect long after entering gets no lists
  Browser third(server_);
  third.Cookie("cID") = a.Cookie("cID");
  third.Cookie("Rnd") = a.Cookie("Rnd");
  third.OpenStream(1);
  std::string again = third.Stream();
  EXPECT_TRUE(Has(again, "〖通告〗"));
  EXPECT_FALSE(Has(again, "ClearUser"));
}

TEST_F(RoomTest, SavingPaysTheIdleReward) {
  Browser a(server_);
  Arrive(a, "张三丰");
  a.Stream();
  server_.clock.Advance(600);
  a.Say("l=S&s=hi");  // public talk earns 2 silver
  a.Stream();
  server_.clock.Advance(3);
  a.Command("保存");
  EXPECT_TRUE(Has(a.Stream(), "parent.ShowSay('black','保存','张三丰','','','你在聊天室中603秒(会员2倍)，得到经验10点，银两62两，内力60点。'"));
  auto y = server_.game.Db().Query("select N1,N5,N6,N11 from Y where ID=?", {a.Id()});
  EXPECT_EQ(y.Int("N1"), 60);
  EXPECT_EQ(y.Int("N5"), 10);
  EXPECT_EQ(y.Int("N6"), 62);
  EXPECT_EQ(y.Int("N11"), server_.RoomPort(1));

  server_.clock.Advance(10);
  a.Command("SAVE");
  EXPECT_TRUE(Has(a.Stream(), "每次存点必须间隔60秒以上的时间。"));

  // A member earns twice as much silver and inner force for the same time.
  server_.game.Db().Execute("update Y set N1=0,N6=0 where ID=?", {a.Id()});
  server_.RoomAt(1).Slot(1).IsMember = true;
  server_.clock.Advance(3);
  server_.RoomAt(1).Slot(1).EnterTime = server_.RoomAt(1).Now() - 600;
  a.Command("保存");
  EXPECT_TRUE(Has(a.Stream(), "你在聊天室中1200秒(会员2倍)，得到经验10点，银两120两，内力120点。"));

  // A reward past what the columns hold pays nothing and keeps the time for a later save.
  server_.game.Db().Execute("update Y set N6=2147483640 where ID=?", {a.Id()});
  server_.clock.Advance(100);
  a.Command("保存");
  EXPECT_TRUE(Has(a.Stream(), "'Red','提示','','','','数目太大，无法办理。'"));
  EXPECT_EQ(server_.Number(a.Id(), "N6"), 2147483640);
  server_.game.Db().Execute("update Y set N6=0 where ID=?", {a.Id()});
  server_.clock.Advance(3);
  a.Command("保存");
  EXPECT_TRUE(Has(a.Stream(), "你在聊天室中206秒(会员2倍)"));

  // After a login elsewhere the room may not pay any more.
  Browser elsewhere(server_);
  elsewhere.Post(server_.GamePort(), "/Login.xsl", "ID=" + std::to_string(a.Id()) + "&Name=" + UrlComponent("张三丰") + "&Pwd=pw");
  server_.clock.Advance(100);
  a.Command("保存");
  EXPECT_TRUE(Has(a.Stream(), "你不能保存点数，原因：重新登录江湖或同时进多个聊天室。"));
}

TEST_F(RoomTest, ChangingRoomsLeavingAndDroppedStreams) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  a.Stream();
  b.Stream();
  server_.clock.Advance(5);
  b.Command("换房", "新手村");
  EXPECT_TRUE(Has(b.Stream(), "换房需要泡点时间60秒。"));
  server_.clock.Advance(60);
  EXPECT_TRUE(b.Command("换房", "").ok);
  EXPECT_TRUE(Has(b.Stream(), "命令格式错，正确格式是：/换房 房间的名称。"));
  server_.clock.Advance(3);
  b.Command("换房", "聚贤大厅");
  EXPECT_TRUE(Has(b.Stream(), "你要去的就是本室"));
  server_.clock.Advance(3);
  b.Command("换房", "无此房");
  EXPECT_TRUE(Has(b.Stream(), "该房间名不存在。"));

  // What a module keeps for the slot goes along; the slot left behind keeps nothing.
  struct Kept {
    int n = 0;
  };
  b.State<Kept>().n = 7;
  a.State<Kept>().n = 5;
  int old_slot = b.SlotIndex();
  server_.clock.Advance(3);
  test::Answer moved = b.Command("换房", "新手村");
  // The address is built in the page from its own origin, one room further.
  EXPECT_EQ(moved.body, "<script>var o=location.protocol+'//'+location.hostname+':'+(Number(location.port||"
                        "(location.protocol=='https:'?443:80))+1);parent.L.location.href=o+'/Connect.xsl';"
                        "parent.I.send.action=o+'/Say.xsl';parent.I.cmd.action=o+'/Say.xsl';"
                        "parent.ConnURL=o+'/Connect.xsl';</script>");
  EXPECT_TRUE(Has(a.Stream(), "<script>parent.UserChangeRoom('李四娘','12:01:14','新手村')</script>"));
  EXPECT_EQ(server_.game.Db().Query("select N11 from Y where ID=?", {b.Id()}).Int("N11"), server_.RoomPort(2));
  EXPECT_EQ(server_.RoomAt(1).VisitorCount(), 1);
  EXPECT_EQ(server_.RoomAt(2).VisitorCount(), 1);
  b.room = 2;
  b.OpenStream(2);
  EXPECT_TRUE(Has(b.Stream(), "<script>parent.RoomName='新手村';</script>"));
  EXPECT_EQ(server_.RoomAt(1).SlotState<Kept>(old_slot).n, 0);
  EXPECT_EQ(b.State<Kept>().n, 7);

  // 退出 pays, says goodbye and frees the slot.
  server_.clock.Advance(3);
  EXPECT_EQ(a.Command("退出").body, "<script>top.window.close();</script>");
  EXPECT_EQ(a.State<Kept>().n, 0);  // released with the slot
  EXPECT_EQ(server_.RoomAt(1).VisitorCount(), 0);
  EXPECT_EQ(server_.RoomAt(1).InUseBound(), 1);
  EXPECT_EQ(server_.game.Db().Query("select N11 from Y where ID=?", {a.Id()}).Int("N11"), 0);

  // A stream that stays away more than ResumeGrace (60 s) costs the slot; the unpaid silver drops.
  Browser c(server_);
  Arrive(c, "王五郎", 2);
  b.Stream();
  c.CloseStream();
  server_.Pump();
  server_.clock.Advance(60);
  server_.RoomAt(2).DisconnectSweep();
  EXPECT_EQ(b.Stream(), "");  // 60 s is not yet more than 60 s
  server_.clock.Advance(1);
  server_.RoomAt(2).DisconnectSweep();
  EXPECT_TRUE(Has(b.Stream(), "<script>parent.UserDisconnect('王五郎', '"));
  EXPECT_EQ(server_.RoomAt(2).GroundSilver, 6);  // 61 s at 0.1 silver
  EXPECT_EQ(server_.game.Db().Query("select N11 from Y where ID=?", {c.Id()}).Int("N11"), 0);
}

TEST_F(RoomTest, EntryRefusalsInTheirOrder) {
  Browser a(server_);
  a.RegisterAndLogin("张三丰");
  auto& db = server_.game.Db();
  auto set = [&](const std::string& assignments) { db.Execute("update Y set " + assignments + " where ID=?", {a.Id()}); };
  std::string token = a.Cookie("Rnd");
  struct Case {
    std::string row;
    std::string refusal;
  } cases[] = {
      {"N11=5051", "你已经进入了某室，请先踢出自己"},
      {"N11=0,C11='拘',D2=Now()+1", "你被拘留或关禁闭了，不能登录。原因：" + token},
      {"C11='狱'", "你被关进牢里了，不能登录。原因：" + token},
      {"C11='死'", "你的帐号已经死亡了。原因：" + token},
      {"C11='眠',D2=Now()+1", "你现在不能登录，原因：" + token},
      {"C11='哑',D2=Now()+1", "你被点住了穴道或在宴席中，暂时不能登录。"},
      {"C11='无',D2=Now()-1,N4=5000", "你的等级不够，不能进入该室。"},  // 英雄擂台? no: 新手村 caps at 2000
  };
  for (size_t i = 0; i + 1 < std::size(cases); ++i) {
    set(cases[i].row);
    EXPECT_TRUE(Has(a.Enter(1).body, cases[i].refusal)) << cases[i].refusal;
  }
  set("C11='无',D2=Now()-1,N4=5000");
  EXPECT_TRUE(Has(a.Enter(2).body, "你的等级太高了，不能进入该室。"));
  set("C8='管理员'");
  EXPECT_TRUE(Has(a.Enter(2).body, "chat1.htm"));  // the room's officers are not held by its limits
  EXPECT_TRUE(Has(a.Enter(2).body, "你已经进入了某室，请先踢出自己"));
  set("C11='狱',C7='逮捕'");  // a reason text in C7: the session is gone before the state counts
  EXPECT_TRUE(Has(a.Enter(1).body, "你的密码不对！"));
}

TEST_F(RoomTest, HiddenOfficersGuestsAndSelfKick) {
  server_.game.settings.GuestLogin = true;
  Browser a(server_), boss(server_), guest(server_);
  Arrive(a, "张三丰");
  a.Stream();
  boss.RegisterAndLogin("高人甲");
  server_.game.Db().Execute("update Y set C8='高级管理员',C9='掌门' where ID=?", {boss.Id()});
  EXPECT_TRUE(Has(boss.Enter(1).body, "chat1.htm"));
  EXPECT_EQ(a.Stream(), "");  // no arrival for a hidden leader of the highest sect
  EXPECT_TRUE(server_.RoomAt(1).Slot(2).Hidden);

  guest.Cookie("Name") = "Guest7";
  EXPECT_TRUE(Has(guest.Enter(1).body, "chat1.htm"));
  EXPECT_TRUE(IsValidSessionToken(guest.Cookie("Rnd")));  // a fresh token of its own
  EXPECT_TRUE(Has(a.Stream(), "parent.AddUser('Guest7','男', 'Guest', '游侠', '无', '无', '0','01','12:00:00',false,'');"));
  EXPECT_TRUE(Has(guest.Enter(1).body, "你已经在线了，请勿重复登录！"));

  std::string cookies = "ID=" + std::to_string(a.Id()) + "; Rnd=" + a.Cookie("Rnd");
  Browser game(server_);
  game.Cookie("ID") = std::to_string(a.Id());
  game.Cookie("Rnd") = a.Cookie("Rnd");
  EXPECT_TRUE(Has(game.Get(server_.GamePort(), "/BootMe.xsl").body, "成功从聊天室踢出自己。"));
  EXPECT_TRUE(Has(a.Stream(), "%2把自己踢出了聊天室。<script>parent.DelUser(\\'张三丰\\')<\\/script>"));
  EXPECT_EQ(server_.RoomAt(1).FindSlotByName("张三丰"), std::nullopt);
}

TEST_F(RoomTest, SlotBookkeeping) {
  Room& room = server_.RoomAt(1);
  auto fill = [&](int slot, const char* name) {
    room.AdmitToSlot(slot);
    room.Slot(slot).ID = 9;
    room.Slot(slot).Name = name;
  };
  fill(1, "甲");
  fill(2, "乙");
  fill(3, "丙");
  EXPECT_EQ(room.InUseBound(), 4);
  room.ReleaseSlot(2);
  EXPECT_EQ(room.InUseBound(), 4);  // a lower slot leaves the bound
  EXPECT_EQ(room.FindSlotByName("丙"), 3);
  room.ReleaseSlot(2);  // a free slot changes nothing
  EXPECT_EQ(room.VisitorCount(), 2);
  room.WatchSlot = 3;
  room.ReleaseSlot(3);
  EXPECT_EQ(room.InUseBound(), 3);  // the highest: by one only
  EXPECT_EQ(room.WatchSlot, -1);
  EXPECT_EQ(room.FindSlotByName("丙"), std::nullopt);
  EXPECT_EQ(room.FindSlotByName(""), 0);  // slot 0, the robber's, is free
  EXPECT_EQ(room.SlotCount(), 200);
}

TEST_F(RoomTest, OtherPostsGetAnEmptyAnswer) {
  Browser b(server_);
  for (const char* page : {"/NoSuchPage.xsl", "/Connect.xsl"}) {
    test::Answer answer = b.Post(server_.RoomPort(1), page, "a=1");
    EXPECT_TRUE(answer.ok) << page;
    EXPECT_TRUE(Has(answer.head, "200 OK")) << page;
    EXPECT_EQ(answer.body, "") << page;
  }
}

TEST_F(RoomTest, InfoAndBroadcasts) {
  Browser a(server_);
  Arrive(a, "张三丰");
  a.Stream();
  Browser info(server_);
  EXPECT_EQ(info.Get(server_.RoomPort(1), "/Info.xsl").body, "document.write(\"1\");");
  EXPECT_TRUE(Has(info.Get(server_.RoomPort(1), "/Info.xsl?A=4").body, "Socket 数为："));
  EXPECT_TRUE(Has(info.Get(server_.RoomPort(1), "/Info.xsl?A=1").body, "人次登录"));
  EXPECT_TRUE(Has(info.Get(server_.RoomPort(1), "/index.htm").head, "200 OK"));  // static files too

  Browser victim(server_);
  victim.RegisterAndLogin("李四娘");
  victim.Post(server_.GamePort(), "/KillMe.xsl", "ID=" + std::to_string(victim.Id()) + "&Name=" + UrlComponent("李四娘") + "&Pwd=pw");
  EXPECT_TRUE(Has(a.Stream(), "parent.ShowSay('red','自杀','','','" + std::to_string(victim.Id()) +
                                  "','%2觉得活腻了，提前向阎王报到去了。','12:00:00','msg.gif')"));
}

// A guest's name is one the guest login gave or one nobody has: never a character's, never
// the system's own, never raw bytes.
TEST_F(RoomTest, GuestNamesAreGivenOrChecked) {
  server_.game.settings.GuestLogin = true;
  Browser a(server_);
  Arrive(a, "张三丰");
  struct Case {
    std::string name;
    bool admitted;
  } cases[] = {
      {"张三丰", false}, {"系统", false},     {"大家", false},  {"Guest", false},     {"Guest12a", false},
      {"x'y", false},    {std::string(300, 'G'), false},          {"张\x95", false}, {"Guest12", true},
      {"周八妹", true},
  };
  for (const auto& c : cases) {
    Browser guest(server_);
    guest.Cookie("Name") = UrlComponent(c.name);
    std::string answer = guest.Enter(1).body;
    EXPECT_EQ(Has(answer, "chat1.htm"), c.admitted) << c.name;
    if (!c.admitted) {
      EXPECT_TRUE(Has(answer, "你未登录江湖或你的IE不支持江湖所需要的Cookie功能")) << c.name;
    }
  }
  EXPECT_EQ(server_.RoomAt(1).VisitorCount(), 3);

  // A database that fails gives the guest entry's own error text.
  server_.game.Db().Execute("drop table Y");
  Browser late(server_);
  late.Cookie("Name") = UrlComponent("吴九");
  EXPECT_TRUE(Has(late.Enter(1).body, "游客登录时服务器出现异常错误！"));
}

// Entries that never open their stream cannot keep a room shut: they give their slots back
// after the grace, guests from one address are few, and the top tenth is never a guest's.
TEST_F(RoomTest, NobodyCanFillARoomWithoutStreams) {
  ChatServer server("RoomSlots=20\nGuestLogin=1\nEntryGrace=20\nMaxEntriesPerAddress=100\n");
  auto guest_enters = [&server](const std::string& name) {
    Browser guest(server);
    guest.Cookie("Name") = name;
    return guest.Enter(1).body;
  };
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Has(guest_enters("Guest" + std::to_string(i)), "chat1.htm"));
  EXPECT_TRUE(Has(guest_enters("Guest4"), "从你的地址进入本室的游客已经太多了"));

  Browser watcher(server);
  watcher.RegisterAndLogin("张三丰");
  ASSERT_TRUE(Has(watcher.Enter(1).body, "chat1.htm"));
  watcher.OpenStream(1);
  watcher.Stream();
  server.clock.Advance(19);
  server.RoomAt(1).DisconnectSweep();
  EXPECT_EQ(server.RoomAt(1).VisitorCount(), 4);  // still within the grace
  server.clock.Advance(2);
  server.RoomAt(1).DisconnectSweep();
  EXPECT_EQ(server.RoomAt(1).VisitorCount(), 1);  // only the one with a stream is left
  EXPECT_TRUE(Has(watcher.Stream(), "parent.UserDisconnect('Guest1'"));
  EXPECT_EQ(server.RoomAt(1).GroundSilver, 0);  // nobody idled there

  // Guests stop below the top tenth (slots 18 and 19 of 20); a member still gets in.
  server.game.settings.MaxGuestsPerAddress = 100;
  for (int i = 1; i <= 16; ++i) EXPECT_TRUE(Has(guest_enters("Guest" + std::to_string(10 + i)), "chat1.htm")) << i;
  EXPECT_TRUE(Has(guest_enters("Guest99"), "现在聊天室中人满为患"));
  Browser member(server);
  member.RegisterAndLogin("李四娘");
  EXPECT_TRUE(Has(member.Enter(1).body, "chat1.htm"));
  EXPECT_TRUE(Has(guest_enters("Guest98"), "现在聊天室中人满为患"));
  // Once the grace is over, the guests that never came make room at the next entry.
  server.clock.Advance(21);
  EXPECT_TRUE(Has(guest_enters("Guest97"), "chat1.htm"));
}

// One address cannot fill a room with throw-away accounts: its entries (members and guests)
// stop at MaxEntriesPerAddress, also by a room change; an allied net bar's at its own cap.
TEST_F(RoomTest, OneAddressHasAFewEntriesPerRoom) {
  ChatServer server("MaxEntriesPerAddress=2\nNetBarEntriesPerAddress=3\nGuestLogin=1\nChangeRoom=0\n");
  const char* names[] = {"张三丰", "李四娘", "王五郎", "赵六哥"};
  std::vector<std::unique_ptr<Browser>> players;
  for (const char* name : names) {
    players.push_back(std::make_unique<Browser>(server));
    players.back()->RegisterAndLogin(name);
  }
  EXPECT_TRUE(Has(players[0]->Enter(1).body, "chat1.htm"));
  EXPECT_TRUE(Has(players[1]->Enter(1).body, "chat1.htm"));
  EXPECT_TRUE(Has(players[2]->Enter(1).body, "从你的地址进入本室的人已经太多了"));
  Browser guest(server);
  guest.Cookie("Name") = "Guest5";
  EXPECT_TRUE(Has(guest.Enter(1).body, "从你的地址进入本室的人已经太多了"));
  EXPECT_EQ(server.Number(players[2]->Id(), "N11"), 0);  // refused before anything was written

  // Room 2 has its own count; moving from there into the full room is refused too.
  ASSERT_TRUE(Has(players[2]->Enter(2).body, "chat1.htm"));
  players[2]->OpenStream(2);
  players[2]->Stream();
  server.clock.Advance(5);
  players[2]->Command("换房", "聚贤大厅");
  EXPECT_TRUE(Has(players[2]->Stream(), "换房失败：因为从你的地址进入"));

  server.game.access.net_bars.push_back("127.0.0.1");
  EXPECT_TRUE(Has(players[3]->Enter(1).body, "chat1.htm"));
}

// Behind a proxy each client counts by the address the proxy forwarded for: one proxy's
// clients are not one address, and each of them still is one.
TEST_F(RoomTest, EntriesThroughAProxyCountPerForwardedAddress) {
  ChatServer server("TrustedProxies=127.0.0.1\nMaxEntriesPerAddress=1\nGuestLogin=1\nMaxGuestsPerAddress=1\n");
  const char* names[] = {"张三丰", "李四娘", "王五郎"};
  const char* addresses[] = {"203.0.113.7", "203.0.113.8", "203.0.113.7"};
  std::vector<std::unique_ptr<Browser>> players;
  for (int i = 0; i < 3; ++i) {
    players.push_back(std::make_unique<Browser>(server));
    players.back()->forwarded_for = addresses[i];
    players.back()->RegisterAndLogin(names[i]);
  }
  EXPECT_TRUE(Has(players[0]->Enter(1).body, "chat1.htm"));
  EXPECT_TRUE(Has(players[1]->Enter(1).body, "chat1.htm"));
  EXPECT_TRUE(Has(players[2]->Enter(1).body, "从你的地址进入本室的人已经太多了"));
  EXPECT_EQ(server.RoomAt(1).Slot(players[0]->SlotIndex()).Address, "203.0.113.7");
  Browser guest(server), other_guest(server);
  guest.forwarded_for = "198.51.100.1";
  guest.Cookie("Name") = "Guest5";
  EXPECT_TRUE(Has(guest.Enter(1).body, "chat1.htm"));
  other_guest.forwarded_for = "198.51.100.1";
  other_guest.Cookie("Name") = "Guest6";
  EXPECT_TRUE(Has(other_guest.Enter(1).body, "从你的地址进入本室的"));
  server.game.access.net_bars.push_back("203.0.113.7");  // the net-bar list, by the forwarded address too
  server.game.settings.NetBarEntriesPerAddress = 2;
  EXPECT_TRUE(Has(players[2]->Enter(1).body, "chat1.htm"));
}

// The room's own form takes the password in place of the session cookie, which a page
// script cannot read.
TEST_F(RoomTest, TheRoomsLoginFormTakesThePassword) {
  Browser a(server_);
  a.RegisterAndLogin("张三丰", "secret");
  std::string form = "ID=" + std::to_string(a.Id()) + "&Pwd=";
  Browser stranger(server_);
  EXPECT_TRUE(Has(stranger.Post(server_.RoomPort(1), "/LoginChat", form + "wrong&Style=1").body, "你的密码不对！"));
  EXPECT_TRUE(Has(stranger.Post(server_.RoomPort(1), "/LoginChat", form + "secret&Style=1").body, "chat1.htm"));
  EXPECT_EQ(stranger.Cookie("Rnd"), a.Cookie("Rnd"));  // the session the character already has
  stranger.room = 1;
  stranger.OpenStream(1);
  EXPECT_TRUE(Has(stranger.Stream(), "parent.MyName='张三丰'"));

  // Without a session (logged out) the form issues one.
  server_.game.Db().Execute("update Y set C7='无' where ID=?", {a.Id()});
  Browser b(server_);
  b.RegisterAndLogin("李四娘", "pw2");
  server_.game.Db().Execute("update Y set C7='无' where ID=?", {b.Id()});
  Browser other(server_);
  std::string answer = other.Post(server_.RoomPort(2), "/", "ID=" + std::to_string(b.Id()) + "&Pwd=pw2&Style=1").body;
  EXPECT_TRUE(Has(answer, "chat1.htm")) << WireToUtf8(answer);
  EXPECT_TRUE(IsValidSessionToken(other.Cookie("Rnd")));
  EXPECT_EQ(server_.game.Db().Query("select C7 from Y where ID=?", {b.Id()}).Text("C7"), other.Cookie("Rnd"));
}

// A request path never reaches the redirect of a message page unescaped, on any port.
TEST_F(RoomTest, MissingFileRedirectsCarryNoScript) {
  ChatServer server("MsgBoxType=1\n");
  Browser b(server);
  for (int port : {server.GamePort(), server.RoomPort(1)}) {
    std::string body = b.Get(port, "/a'-alert(1)-'").body;
    EXPECT_TRUE(Has(body, "/MsgBox.htm?")) << body;
    EXPECT_TRUE(Has(body, "a%26%2339%3B-alert%281%29-%26%2339%3B")) << body;  // &#39;, then encoded for the link
    EXPECT_FALSE(Has(body, "'-alert(1)-'")) << body;
  }
}

// Guessing the token of a room visitor from one address stops after a few tries.
TEST_F(RoomTest, GuessingARoomTokenIsShutOut) {
  Browser a(server_);
  Arrive(a, "张三丰");
  server_.clock.Advance(5);
  Browser thief(server_);
  thief.room = 1;
  thief.Cookie("cID") = a.Cookie("cID");
  for (int i = 0; i < server_.game.settings.MaxSessionFailures + 1; ++i) {
    thief.Cookie("Rnd") = std::to_string(100000 + i);
    EXPECT_TRUE(Has(thief.Say("l=S&s=hi").body, "未发现你的在线资料"));
  }
  thief.Cookie("Rnd") = a.Cookie("Rnd");  // even the right one fails now: same address
  EXPECT_TRUE(Has(thief.Say("l=S&s=hi").body, "未发现你的在线资料"));
  EXPECT_TRUE(Has(a.Say("l=S&s=hi").body, "未发现你的在线资料"));  // the player shares that address here
  server_.clock.Advance(61);
  EXPECT_FALSE(Has(a.Say("l=S&s=hi").body, "未发现你的在线资料"));
}

TEST(RoomEntryForm, ThePasswordIsCheckedOnTheThreadsOrRefusedAsBusy) {
  ChatServer server("PasswordThreads=1\nPasswordQueue=1\n", false);
  Browser a(server);
  a.RegisterAndLogin("张三丰");
  int port = server.RoomPort(1);
  std::string form = "ID=" + std::to_string(a.Id()) + "&Style=1&Pwd=";
  test::PasswordWorkJam jam(server.game);
  ASSERT_TRUE(jam.Holds());
  EXPECT_TRUE(Has(a.Post(port, "/LoginChat", form + "pw").body, "服务器正忙，请稍后再试。"));
  ASSERT_TRUE(jam.Release(server.loop));
  EXPECT_TRUE(Has(a.Post(port, "/LoginChat", form + "bad").body, "你的密码不对！"));
  EXPECT_TRUE(Has(a.Post(port, "/LoginChat", form + "pw").body, "<script>this.location.href='/chat1.htm'</script>"));
}

}  // namespace
}  // namespace jade
