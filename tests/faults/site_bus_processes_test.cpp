// Two processes of one site: a line for every room said in a room of one reaches the
// visitors of the rooms of the other, and a notice becomes theirs; chat inside a room
// stays in its process.
#include <gtest/gtest.h>

#include <thread>

#include "db/database.h"
#include "e2e/web_player.h"
#include "game/page_frame.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade::test {
namespace {

using namespace std::chrono_literals;

// What the player's push stream brings until it holds text (or 5 s have passed).
std::string StreamUntil(WebPlayer& player, const std::string& text) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    got += player.Stream().ReadFor(200ms);
  }
  return got;
}

TEST(PostgresqlProcesses, ANoticeSaidInRoomOneReachesAVisitorInRoomThreeOfAnotherProcess) {
  FixedClock clock(kTestNow);
  std::unique_ptr<TestDatabase> pg;
  JADE_REQUIRE_DB(pg, "postgresql", clock);
  ServedSite site(pg->Dsn());
  site.Start({"--serve", "game,admin,1"});
  int other = FreePortRange(11);
  ServerProcess rooms(site.Site().Path(), other, {"--serve", "2,3"});
  ASSERT_TRUE(rooms.WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << rooms.Output();
  auto health = HttpClient(site.GamePort() + 10).Get("/health");
  ASSERT_TRUE(health);
  EXPECT_NE(health->body.find("\nserves: game,admin,1\nleases: room 1 #1\nlisten: up\n"), std::string::npos)
      << health->body;
  auto metrics = HttpClient(site.GamePort() + 10).Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_NE(metrics->body.find("\njade_listen_up 1\n"), std::string::npos) << metrics->body;

  WebPlayer officer(site, "传令官"), talker(site, "闲聊者"), hearer(site, "听者");
  for (WebPlayer* p : {&officer, &talker, &hearer}) ASSERT_TRUE(p->Join()) << WireToUtf8(p->LastBody());
  Database::Connect({pg->Dsn(), "", "", "FULL"}, clock)
      ->Execute("update Y set C8='高级管理员',C9='掌门' where ID=?", {officer.Id()});  // a leader of it
  ASSERT_TRUE(officer.EnterRoom(1)) << WireToUtf8(officer.LastBody());
  ASSERT_TRUE(talker.EnterRoom(1)) << WireToUtf8(talker.LastBody());
  ASSERT_TRUE(hearer.EnterRoom(3, other)) << WireToUtf8(hearer.LastBody());
  std::this_thread::sleep_for(3100ms);  // a room takes no post in an entry's first 3 s

  ASSERT_TRUE(talker.Say("只在本房间说"));
  auto said = officer.Post(site.RoomPort(1), "/Say.xsl", "l=C&a=" + UrlComponent("通告") + "&b=" +
                                                          UrlComponent("今晚三更比武") + "&c=&d=");
  ASSERT_TRUE(said);
  std::string heard = StreamUntil(hearer, "今晚三更比武");
  EXPECT_NE(heard.find("<B>今晚三更比武</B>"), std::string::npos) << WireToUtf8(said->body) << WireToUtf8(heard);
  EXPECT_EQ(heard.find("只在本房间说"), std::string::npos) << WireToUtf8(heard);
  std::string own = StreamUntil(officer, "今晚三更比武");
  EXPECT_NE(own.find("只在本房间说"), std::string::npos) << WireToUtf8(own);
  EXPECT_NE(own.find("<B>今晚三更比武</B>"), std::string::npos) << WireToUtf8(own);

  // The notice is the one the rooms of the other process show their newcomers too.
  WebPlayer newcomer(site, "后来者");
  ASSERT_TRUE(newcomer.Join()) << WireToUtf8(newcomer.LastBody());
  ASSERT_TRUE(newcomer.EnterRoom(2, other)) << WireToUtf8(newcomer.LastBody());
  EXPECT_NE(newcomer.StreamStart().find("〖通告〗今晚三更比武"), std::string::npos) << WireToUtf8(newcomer.StreamStart());
}

}  // namespace
}  // namespace jade::test
