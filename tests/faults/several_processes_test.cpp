// A site on several processes: each room is served by one process at a time, under a lease;
// a room of a process that died moves to another once the lease runs out.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "db/database.h"
#include "e2e/web_player.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade::test {
namespace {

using namespace std::chrono_literals;

// Seconds until the lease of name runs out, on the database's clock; -1 when there is none.
double LeaseSecondsLeft(const std::string& dsn, const std::string& name) {
  FixedClock clock(kTestNow);
  auto db = Database::Connect({dsn, "", "", "FULL"}, clock);
  auto row = db->Query("select Expires-extract(epoch from clock_timestamp()) from jade_lease where Name=?", {name});
  return row.Eof() ? -1 : row.Double(size_t{0});
}

TEST(PostgresqlProcesses, EachRoomIsServedByOneProcessAndMovesOnceADeadHoldersLeaseRunsOut) {
  FixedClock clock(kTestNow);
  std::unique_ptr<TestDatabase> pg;
  JADE_REQUIRE_DB(pg, "postgresql", clock);
  ServedSite site(pg->Dsn());
  site.Site().SetKey("jade.ini", "LeaseSeconds", "6");
  site.Start();  // everything: the game, the operators and rooms 1 to 3
  auto health = HttpClient(site.GamePort() + 10).Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->body,
            "ok\ndatabase: ok\nserves: game,admin,1,2,3\nleases: room 1 #1, room 2 #1, room 3 #1, admin #1, auction #1, "
            "quiz #1, gather #1\nlisten: up\n");
  auto metrics = HttpClient(site.GamePort() + 10).Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_NE(metrics->body.find("\njade_lease_fence{name=\"room 2\"} 1\n"), std::string::npos) << metrics->body;
  std::string path = site.Site().Path();
  int other = FreePortRange(11);
  std::vector<std::string> room1 = {"--headless", "--base-port", std::to_string(other), "--serve", "1"};

  auto refused = RunServerCommand(path, room1);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("room 1 is served by "), std::string::npos) << refused.err;
  // The operators' session lives in its process: one process serves them at a time too.
  auto second_admin = RunServerCommand(path, {"--headless", "--base-port", std::to_string(other), "--serve", "admin"});
  EXPECT_EQ(second_admin.exit_status, 1);
  EXPECT_NE(second_admin.err.find("admin is served by "), std::string::npos) << second_admin.err;

  ASSERT_EQ(kill(site.Server().Pid(), SIGKILL), 0);
  site.Server().Wait();
  // Dead, but its lease still runs: the room stays refused until then.
  EXPECT_EQ(RunServerCommand(path, room1).exit_status, 1);
  double left = LeaseSecondsLeft(pg->Dsn(), "room 1");
  ASSERT_GT(left, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(left * 1000) + 200));

  {
    ServerProcess taker(path, other, {"--serve", "1"});
    ASSERT_TRUE(taker.WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << taker.Output();
    EXPECT_TRUE(CanConnect(other + 1));
    EXPECT_FALSE(CanConnect(other));      // not the game port
    EXPECT_FALSE(CanConnect(other + 2));  // nor the other rooms
    // Not the operators' pages either, but what it serves is told on their port.
    auto health = HttpClient(other + 10).Get("/health");
    ASSERT_TRUE(health);
    // It took over the singletons of the dead process too (the quiz goes with the operators).
    EXPECT_TRUE(Has(health->body, "serves: 1\nleases: room 1 #2, auction #2, gather #2\n")) << health->body;
    auto login = HttpClient(other + 10).Get("/Login.htm");
    ASSERT_TRUE(login);
    EXPECT_TRUE(Has(login->status_line, "404")) << login->status_line;
    FixedClock now(kTestNow);
    auto db = Database::Connect({pg->Dsn(), "", "", "FULL"}, now);
    EXPECT_EQ(db->Query("select Fence from jade_lease where Name='room 1'").Int64(size_t{0}), 2);  // a new holder
    // The holder renews its lease (every third of LeaseSeconds) while it lives.
    double first = LeaseSecondsLeft(pg->Dsn(), "room 1");
    std::this_thread::sleep_for(2500ms);
    EXPECT_GT(LeaseSecondsLeft(pg->Dsn(), "room 1"), first - 2.5 + 0.3);
    EXPECT_EQ(taker.Stop(), 0);
  }
  // A clean stop gives the lease up: the room may be served elsewhere at once.
  EXPECT_EQ(LeaseSecondsLeft(pg->Dsn(), "room 1"), -1);
}

}  // namespace
}  // namespace jade::test
