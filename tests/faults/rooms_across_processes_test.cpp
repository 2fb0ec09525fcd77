// Rooms spread over two processes on one PostgreSQL: the site's counts are the sum of both,
// and a room change to a room of the other process works as within one.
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

// Asks until the page holds text (another process writes its figures every second).
bool PageComesToShow(WebPlayer& player, int port, const std::string& path, const std::string& text) {
  for (int i = 0; i < 40; ++i) {
    auto page = player.Get(port, path);
    if (page && Has(page->body, text)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(PostgresqlProcesses, ARoomChangeReachesARoomOfAnotherProcessAndTheOnlineCountSumsBoth) {
  FixedClock clock(kTestNow);
  std::unique_ptr<TestDatabase> pg;
  JADE_REQUIRE_DB(pg, "postgresql", clock);
  ServedSite site(pg->Dsn());
  site.Site().SetKey("jade.ini", "ChangeRoom", "0");
  std::string path = site.Site().Path();
  ServerProcess a(path, site.GamePort(), {"--serve", "game,admin,1"});
  ASSERT_TRUE(a.WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << a.Output();
  ServerProcess b(path, site.GamePort(), {"--serve", "2,3"});
  ASSERT_TRUE(b.WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << b.Output();

  WebPlayer mover(site, "行路人"), watcher(site, "守望者");
  ASSERT_TRUE(mover.Join()) << mover.LastBody();
  ASSERT_TRUE(watcher.Join()) << watcher.LastBody();
  ASSERT_TRUE(watcher.EnterRoom(2));  // on the second process
  ASSERT_TRUE(mover.EnterRoom(1));    // on the first
  // The game port of the first process counts the visitor of the second's room too.
  EXPECT_TRUE(PageComesToShow(mover, site.GamePort(), "/Info.xsl?A=2", "document.write('2');"));
  EXPECT_TRUE(PageComesToShow(mover, site.GamePort(), "/Info.xsl?A=0", "<B>2</B> 人在线"));

  std::this_thread::sleep_for(3100ms);  // a room takes a post three seconds after the last
  watcher.Stream().ReadFor(100ms);
  auto moved = mover.Post(site.RoomPort(1), "/Say.xsl", "l=C&a=" + UrlComponent("换房") + "&b=" +
                                                            UrlComponent("新手村") + "&c=&d=");
  ASSERT_TRUE(moved);
  ASSERT_TRUE(Has(moved->body, "/LoginChat.xsl?Move=1&Style=")) << WireToUtf8(mover.Stream().ReadFor(300ms));
  ASSERT_TRUE(mover.EnterRoom(2, "/LoginChat.xsl?Move=1&Style=1")) << mover.LastBody();
  // Seen there as one who changed rooms, the arrival naming the room he came from.
  std::string seen = watcher.Stream().ReadFor(500ms);
  EXPECT_TRUE(Has(seen, "parent.AddUser('行路人'")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, "'聚贤大厅');")) << WireToUtf8(seen);
  auto db = Database::Connect({pg->Dsn(), "", "", "FULL"}, clock);
  EXPECT_EQ(db->Query("select N11 from Y where ID=?", {mover.Id()}).Int(size_t{0}), site.RoomPort(2));
  // The move is taken once: the same link again admits nobody.
  auto again = mover.Get(site.RoomPort(2), "/LoginChat.xsl?Move=1&Style=1");
  ASSERT_TRUE(again);
  EXPECT_FALSE(Has(again->body, "chat1.htm"));
  // He talks in room 2 and the other visitor hears him.
  std::this_thread::sleep_for(3100ms);
  ASSERT_TRUE(mover.Say("到了"));
  EXPECT_TRUE(Has(watcher.Stream().ReadFor(500ms), "到了"));
  EXPECT_TRUE(PageComesToShow(watcher, site.GamePort(), "/Info.xsl?A=2", "document.write('2');"));

  EXPECT_EQ(b.Stop(), 0);
  // A clean stop takes the process's rooms out of the sums at once.
  EXPECT_TRUE(PageComesToShow(watcher, site.GamePort(), "/Info.xsl?A=2", "document.write('0');"));
  EXPECT_TRUE(db->Query("select Number from jade_room where Number=2").Eof());
  EXPECT_EQ(a.Stop(), 0);
}

}  // namespace
}  // namespace jade::test
