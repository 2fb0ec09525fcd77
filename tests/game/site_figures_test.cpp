// Two processes of one site on PostgreSQL, played by two games with their own connections:
// each counts its own rooms and logins and adds the other's rows while they are fresh.
#include "game/site_figures.h"

#include <gtest/gtest.h>

#include "game/site_process_fixture.h"

namespace jade::test {
namespace {

class SiteFiguresTest : public ::testing::Test {
 protected:
  EventLoop loop_;
  FixedClock clock_{kTestNow};
  std::unique_ptr<TestDatabase> pg_;
};

TEST_F(SiteFiguresTest, EachProcessCountsItsOwnRoomsAndAddsTheOthersFreshRows) {
  JADE_REQUIRE_DB(pg_, "postgresql", clock_);
  LoadSchema(pg_->Db());
  SiteProcess a(loop_, clock_, {1}, "a:1"), b(loop_, clock_, {2, 3}, "b:2");
  a.Connect(pg_->Dsn());
  b.Connect(pg_->Dsn());
  a.rooms[0]->visitors = 4;
  b.rooms[1]->visitors = 2;
  b.rooms[2]->visitors = 1;
  a.game.stats.login_counter = 5;
  b.game.stats.login_counter = 3;
  b.rooms[0]->visitors = 9;  // not served by b: never counted, never written
  WriteSiteFigures(a.game, true);
  WriteSiteFigures(b.game, true);

  EXPECT_EQ(a.game.PlayersOnline(), 7);
  EXPECT_EQ(b.game.PlayersOnline(), 7);
  EXPECT_EQ(SiteLogins(a.game), 8);
  std::vector<RoomFigure> rooms = ReadRoomFigures(a.game);
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(rooms[1].holder, "b:2");
  EXPECT_EQ(rooms[2].visitors, 1);

  // What changed goes out at the next write; its own room counts at once.
  a.rooms[0]->visitors = 6;
  EXPECT_EQ(a.game.PlayersOnline(), 9);
  EXPECT_EQ(b.game.PlayersOnline(), 7);
  WriteSiteFigures(a.game, false);
  EXPECT_EQ(b.game.PlayersOnline(), 9);

  // Rows not renewed for three lease periods are of a process that died.
  pg_->Db().Execute("update jade_room set Updated=Updated-? where Holder='b:2'", {kStaleSeconds + 1});
  pg_->Db().Execute("update jade_process_stats set Updated=Updated-? where Holder='b:2'", {kStaleSeconds + 1});
  EXPECT_EQ(a.game.PlayersOnline(), 6);
  EXPECT_EQ(SiteLogins(a.game), 5);
  EXPECT_EQ(ReadRoomFigures(a.game)[1].holder, "");

  // A clean stop takes the rows away at once.
  WriteSiteFigures(b.game, true);
  EXPECT_EQ(a.game.PlayersOnline(), 9);
  ClearSiteFigures(b.game);
  EXPECT_EQ(a.game.PlayersOnline(), 6);
  EXPECT_TRUE(pg_->Db().Query("select Holder from jade_process_stats where Holder='b:2'").Eof());
}

}  // namespace
}  // namespace jade::test
