// The room window of a newcomer: closing it leaves the room as 退出 does, a reload does not;
// a character still in a room is told which and may leave it and enter; a page that had no
// line yet resumes from the room's line number; the page learns the visitor's own arts.
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/page_frame.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;
using test::Has;

class RoomWindowTest : public ::testing::Test {
 protected:
  void Arrive(Browser& b, const std::string& name, int k = 1) {
    b.RegisterAndLogin(name);
    ASSERT_TRUE(Has(b.Enter(k).body, "<script>this.location.href='/chat1.htm'</script>"));
    b.OpenStream(k);
  }
  // The beacon of the room page on pagehide, naming the stream it had.
  test::Answer Beacon(Browser& b, int stream_no, int k = 1) {
    return b.Post(server_.RoomPort(k), "/Leave.xsl?S=" + std::to_string(stream_no), "");
  }
  long long RoomPortOf(Browser& b) { return server_.Number(b.Id(), "N11"); }
  ChatServer server_;
};

std::string HeadValue(const std::string& text, const std::string& name) {
  size_t at = text.find("parent." + name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 8;
  return text.substr(at, text.find(';', at) - at);
}

TEST_F(RoomWindowTest, TheStreamsHeadNamesTheRoomsLineAndTheStream) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  std::string head = a.MarkedStream();
  EXPECT_EQ(HeadValue(head, "StreamNo"), "1");
  std::string line = HeadValue(head, "RoomLine");
  ASSERT_FALSE(line.empty());
  Arrive(b, "李四娘");  // his arrival is a line of the room
  std::string after = b.MarkedStream();
  EXPECT_EQ(std::stoll(HeadValue(after, "RoomLine")), std::stoll(line) + 1);
}

TEST_F(RoomWindowTest, ClosingTheWindowLeavesAsExitDoesAfterAShortGrace) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  a.Stream();
  b.Stream();
  server_.clock.Advance(600);  // ten minutes of idle time
  long long silver = server_.Number(b.Id(), "N6"), experience = server_.Number(b.Id(), "N5");
  // The window closes: the beacon comes, then the stream ends.
  EXPECT_EQ(Beacon(b, 1).body, "<html></html>");
  b.CloseStream();
  server_.Pump();
  server_.clock.Advance(kPageGoneGrace - 1);
  EXPECT_FALSE(server_.RoomAt(1).LetGoPagesGone());  // a reload may still come
  EXPECT_TRUE(server_.InRoom("李四娘"));
  server_.clock.Advance(1);
  EXPECT_TRUE(server_.RoomAt(1).LetGoPagesGone());
  EXPECT_FALSE(server_.InRoom("李四娘"));
  EXPECT_TRUE(Has(a.Stream(), "<script>parent.UserLeave('李四娘','"));
  EXPECT_EQ(RoomPortOf(b), 0);
  EXPECT_EQ(server_.Number(b.Id(), "N5"), experience + 10);  // the idle time was paid as by 退出
  EXPECT_GT(server_.Number(b.Id(), "N6"), silver);
  EXPECT_EQ(server_.RoomAt(1).GroundSilver, 0);  // nothing fell to the floor
  // He may enter again at once.
  EXPECT_TRUE(Has(b.Enter(1).body, "chat1.htm"));
}

TEST_F(RoomWindowTest, AnEntryRightAfterClosingTheWindowDoesNotWaitForTheGrace) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  a.Stream();
  Beacon(b, 1);
  b.CloseStream();
  server_.Pump();
  server_.clock.Advance(1);
  EXPECT_TRUE(Has(b.Enter(2).body, "chat1.htm"));  // another room, at once
  EXPECT_TRUE(Has(a.Stream(), "<script>parent.UserLeave('李四娘','"));
  EXPECT_FALSE(server_.InRoom("李四娘", 1));
  EXPECT_TRUE(server_.InRoom("李四娘", 2));
  EXPECT_EQ(RoomPortOf(b), server_.RoomPort(2));
}

TEST_F(RoomWindowTest, AReloadIsNoLeave) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  a.Stream();
  b.Stream();
  server_.clock.Advance(200);  // long after entering: no first-stream lists by themselves
  // pagehide of the reload: the beacon, the stream ends; the new page opens its stream.
  Beacon(b, 1);
  b.CloseStream();
  server_.Pump();
  server_.clock.Advance(1);
  b.OpenStream(1, "?L=1");
  std::string reloaded = b.Stream();
  EXPECT_TRUE(Has(reloaded, "parent.StreamNo=2;"));
  EXPECT_TRUE(Has(reloaded, "parent.AddUser(\"张三丰\""));  // the new page gets the lists
  EXPECT_TRUE(Has(reloaded, "〖通告〗"));                    // and the notice, once: it is a new page
  server_.clock.Advance(kPageGoneGrace + 5);
  EXPECT_FALSE(server_.RoomAt(1).LetGoPagesGone());
  EXPECT_TRUE(server_.InRoom("李四娘"));
  EXPECT_EQ(a.Stream(), "");  // the others saw nothing
  EXPECT_EQ(b.Say("l=S&s=still-here").body, "<html></html>");
  EXPECT_TRUE(Has(a.Stream(), "still-here"));

  // A beacon that comes after the new page's stream names an older stream: nothing happens.
  Beacon(b, 1);
  server_.clock.Advance(kPageGoneGrace + 1);
  EXPECT_FALSE(server_.RoomAt(1).LetGoPagesGone());
  EXPECT_TRUE(server_.InRoom("李四娘"));

  // A stream that opens again without L=1 long after entering still gets no lists.
  b.CloseStream();
  server_.Pump();
  b.OpenStream(1);
  EXPECT_FALSE(Has(b.Stream(), "ClearUser"));
}

TEST_F(RoomWindowTest, TheBeaconIsCheckedLikeEveryRoomRequest) {
  Browser a(server_), b(server_), stranger(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  stranger.Cookie("cID") = b.Cookie("cID");
  stranger.Cookie("Rnd") = "not-his";
  EXPECT_EQ(Beacon(stranger, 1).body, "<html></html>");
  server_.clock.Advance(kPageGoneGrace + 1);
  EXPECT_FALSE(server_.RoomAt(1).LetGoPagesGone());
  EXPECT_TRUE(server_.InRoom("李四娘"));
  // From another site's page the beacon is refused before it is read.
  std::string cross = "POST /Leave.xsl?S=1 HTTP/1.1\r\nHost: localhost\r\nOrigin: http://evil.example\r\nCookie: cID=" +
                      b.Cookie("cID") + "; Rnd=" + b.Cookie("Rnd") + "\r\nContent-Length: 0\r\n\r\n";
  test::LoopbackSocket s(server_.RoomPort(1));
  s.Send(cross);
  server_.Pump();
  s.Take();
  server_.clock.Advance(kPageGoneGrace + 1);
  EXPECT_FALSE(server_.RoomAt(1).LetGoPagesGone());
  EXPECT_TRUE(server_.InRoom("李四娘"));
}

TEST_F(RoomWindowTest, ANetworkDropStillKeepsThePlaceForTheResumeGrace) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四娘");
  b.CloseStream();  // no beacon: the page is still there
  server_.Pump();
  server_.clock.Advance(30);
  server_.RoomAt(1).DisconnectSweep();
  EXPECT_FALSE(server_.RoomAt(1).LetGoPagesGone());
  EXPECT_TRUE(server_.InRoom("李四娘"));
}

TEST_F(RoomWindowTest, StillInARoomTheRefusalNamesItAndOffersToLeaveItAndEnter) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  b.RegisterAndLogin("李四娘");
  ASSERT_TRUE(Has(b.Enter(1).body, "chat1.htm"));
  b.OpenStream(1);
  a.Stream();
  std::string refused = b.Get(server_.RoomPort(2), "/LoginChat.xsl?Style=1").body;
  EXPECT_TRUE(Has(refused, "你已经进入了某室，请先踢出自己（聚贤大厅）"));
  EXPECT_TRUE(Has(refused, "name=\"Out\" value=\"1\""));
  EXPECT_TRUE(Has(refused, "离开聚贤大厅，进入本室"));
  server_.clock.Advance(600);
  long long experience = server_.Number(b.Id(), "N5");
  std::string entered = b.Get(server_.RoomPort(2), "/LoginChat.xsl?Style=1&Out=1").body;
  EXPECT_TRUE(Has(entered, "chat1.htm"));
  EXPECT_TRUE(Has(a.Stream(), "<script>parent.UserLeave('李四娘','"));
  EXPECT_EQ(server_.Number(b.Id(), "N5"), experience + 10);
  EXPECT_FALSE(server_.InRoom("李四娘", 1));
  EXPECT_TRUE(server_.InRoom("李四娘", 2));
  EXPECT_EQ(RoomPortOf(b), server_.RoomPort(2));

  // Presence left over without a slot (kicked out): Out=1 clears it as BootMe.xsl does.
  server_.RoomAt(2).ReleaseSlot(server_.RoomAt(2).FindSlotByName("李四娘").value());
  EXPECT_TRUE(Has(b.Get(server_.RoomPort(1), "/LoginChat.xsl?Style=1").body, "（新手村）"));
  EXPECT_TRUE(Has(b.Get(server_.RoomPort(1), "/LoginChat.xsl?Style=1&Out=1").body, "chat1.htm"));
  // Out=1 needs the session like any entry by link.
  Browser stranger(server_);
  stranger.Cookie("ID") = std::to_string(b.Id());
  stranger.Cookie("PwdS") = "x";
  stranger.Cookie("Rnd") = "not-his";
  EXPECT_TRUE(Has(stranger.Get(server_.RoomPort(2), "/LoginChat.xsl?Style=1&Out=1").body, "你的密码不对！"));
  EXPECT_TRUE(server_.InRoom("李四娘", 1));
}

TEST_F(RoomWindowTest, APageWithoutALineResumesFromTheRoomsLineWithoutTheNoticeAgain) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  server_.clock.Advance(3);
  a.Say("l=S&s=before-b");  // said before b came
  Arrive(b, "李四娘");
  std::string head = b.MarkedStream();
  std::string epoch = HeadValue(head, "RoomEpoch"), line = HeadValue(head, "RoomLine");
  epoch = epoch.substr(1, epoch.size() - 2);  // '...'
  b.CloseStream();
  server_.Pump();
  server_.clock.Advance(3);
  a.Say("l=S&s=during-the-drop");
  b.OpenStream(1, "?E=" + epoch + "&N=" + line);
  std::string resumed = b.Stream();
  EXPECT_TRUE(Has(resumed, "during-the-drop")) << resumed;
  EXPECT_FALSE(Has(resumed, "before-b"));
  EXPECT_FALSE(Has(resumed, "〖通告〗"));
  EXPECT_FALSE(Has(resumed, "parent.Missed"));

  // A resume the ring cannot serve gets the lists afresh, and still not the notice again.
  server_.RoomAt(1).Ring().SetLimits(1, 300'000'000);
  b.CloseStream();
  server_.Pump();
  for (const char* said : {"l=S&s=one", "l=S&s=two"}) {
    server_.clock.Advance(3);
    a.Say(said);
  }
  b.OpenStream(1, "?E=" + epoch + "&N=" + line);
  std::string missed = b.Stream();
  EXPECT_TRUE(Has(missed, "parent.Missed"));
  EXPECT_TRUE(Has(missed, "parent.ClearUser();"));
  EXPECT_FALSE(Has(missed, "〖通告〗"));
}

TEST_F(RoomWindowTest, ThePageLearnsTheVisitorsOwnArts) {
  Browser a(server_);
  Arrive(a, "张三丰");
  EXPECT_EQ(a.Get(server_.RoomPort(1), "/Arts.xsl").body, "ok\n");  // a newcomer knows none
  server_.SetColumns(a.Id(), "C10='0,1,2'");
  std::string arts = a.Get(server_.RoomPort(1), "/Arts.xsl").body;
  EXPECT_EQ(arts.rfind("ok\n1|开山拳|", 0), 0u) << arts;
  EXPECT_TRUE(Has(arts, "\n2|")) << arts;
  // Only the visitor's own session is answered.
  Browser stranger(server_);
  stranger.Cookie("cID") = a.Cookie("cID");
  stranger.Cookie("Rnd") = "not-his";
  EXPECT_EQ(stranger.Get(server_.RoomPort(1), "/Arts.xsl").body, "no");
  // After a login elsewhere (a new token in Y.C7) the row is not his visit's any more.
  Browser elsewhere(server_);
  elsewhere.Post(server_.GamePort(), "/Login.xsl",
                 "ID=" + std::to_string(a.Id()) + "&Name=" + UrlComponent("张三丰") + "&Pwd=pw");
  EXPECT_EQ(a.Get(server_.RoomPort(1), "/Arts.xsl").body, "no");
}

}  // namespace
}  // namespace jade
