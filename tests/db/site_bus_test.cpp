// The site bus on PostgreSQL: events of one process reach the others after the commit of
// the change they announce, never the sender itself, and again after the listening
// connection was lost.
#include "db/site_bus.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/database.h"
#include "platform/encoding.h"
#include "test_support.h"

namespace jade {
namespace {

using namespace std::chrono_literals;

// A process of the site as far as the bus goes: its own statement connection, its bus and
// what it heard of topic "t" and logged.
struct BusProcess {
  BusProcess(EventLoop& loop, const std::string& dsn, const Clock& clock, bool listen = true)
      : db(Database::Connect({dsn, "", "", "FULL"}, clock)), bus(loop) {
    bus.Subscribe("t", [this](std::string_view payload) { heard.emplace_back(payload); });
    if (listen) bus.Listen({dsn, "", "", "FULL"}, [this](const std::string& line) { log.push_back(line); });
  }
  bool Heard(const std::string& payload) const {
    return std::find(heard.begin(), heard.end(), payload) != heard.end();
  }

  std::unique_ptr<Database> db;
  SiteBus bus;
  std::vector<std::string> heard;
  std::vector<std::string> log;
};

class SiteBusTest : public ::testing::Test {
 protected:
  void SetUp() override { JADE_REQUIRE_DB(holder_, "postgresql", clock_); }

  EventLoop loop_;
  FixedClock clock_{test::kTestNow};
  std::unique_ptr<test::TestDatabase> holder_;
};

TEST_F(SiteBusTest, AnEventLeavesWithTheCommitOfItsTransactionAndNeverWithoutIt) {
  BusProcess a(loop_, holder_->Dsn(), clock_), b(loop_, holder_->Dsn(), clock_), c(loop_, holder_->Dsn(), clock_);
  ASSERT_TRUE(a.bus.Listens() && a.bus.ListeningUp() && b.bus.ListeningUp());
  const std::string sale = "拍卖：倚天剑\n成交 \"500\" 两";  // line breaks and quotes of its own

  {
    DbTransaction tx(*a.db);
    a.bus.Publish(*a.db, "t", sale);
    // Events arrive in the order of their commits: once c's is heard, a's would have been.
    c.bus.Publish(*c.db, "t", "mark 1");
    ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return b.Heard("mark 1"); }, 5s));
    EXPECT_FALSE(b.Heard(sale));
    tx.Commit();
  }
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return b.Heard(sale) && c.Heard(sale); }, 5s));

  {
    DbTransaction tx(*a.db);
    a.bus.Publish(*a.db, "t", "rolled back");
  }  // not committed
  a.bus.Publish(*a.db, "t", "mark 2");
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return b.Heard("mark 2") && c.Heard("mark 2"); }, 5s));
  EXPECT_FALSE(b.Heard("rolled back"));

  c.bus.Publish(*c.db, "t", "mark 3");
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return a.Heard("mark 3") && b.Heard("mark 3"); }, 5s));
  EXPECT_EQ(a.heard, (std::vector<std::string>{"mark 1", "mark 3"}));  // never its own
  EXPECT_EQ(b.heard, (std::vector<std::string>{"mark 1", sale, "mark 2", "mark 3"}));
  EXPECT_TRUE(a.log.empty() && b.log.empty());
}

TEST_F(SiteBusTest, AListeningConnectionKilledByTheServerIsLoggedAndMadeAgain) {
  BusProcess sender(loop_, holder_->Dsn(), clock_, false), listener(loop_, holder_->Dsn(), clock_);
  ASSERT_TRUE(listener.bus.ListeningUp());
  EXPECT_FALSE(sender.bus.Listens());
  auto killed = sender.db->Query(
      "select count(pg_terminate_backend(pid)) from pg_stat_activity "
      "where datname=current_database() and query like 'LISTEN%'");
  ASSERT_EQ(killed.Int64(size_t{0}), 1);
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return !listener.bus.ListeningUp(); }, 5s));
  ASSERT_EQ(listener.log.size(), 1u);
  EXPECT_TRUE(test::Has(listener.log[0], " 通知连接中断，正在重连：")) << WireToUtf8(listener.log[0]);

  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return listener.bus.ListeningUp(); }, 8s));
  ASSERT_EQ(listener.log.size(), 2u);
  EXPECT_EQ(listener.log[1], " 通知连接已重新连接。");
  sender.bus.Publish(*sender.db, "t", "again");
  EXPECT_TRUE(test::RunLoopUntil(loop_, [&] { return listener.Heard("again"); }, 5s));
}

TEST(SiteBusElsewhere, WithoutPostgresqlNothingListensAndNothingIsSent) {
  EventLoop loop;
  FixedClock clock(test::kTestNow);
  auto db = Database::Connect({"sqlite3://db=:memory:", "", "", "FULL"}, clock);
  SiteBus bus(loop);
  bus.Listen({"sqlite3://db=:memory:", "", "", "FULL"}, [](const std::string&) { FAIL() << "nothing to log"; });
  EXPECT_FALSE(bus.Listens());
  EXPECT_FALSE(bus.ListeningUp());
  uint64_t statements = db->Stats().count;
  bus.Publish(*db, "t", std::string(SiteBus::kMaxPayload + 1, 'x'));  // not even measured
  EXPECT_EQ(db->Stats().count, statements);
}

TEST(SiteBusElsewhere, AnEventOfAnotherSenderGoesToItsTopicsHandlerAndOwnEventsAreDropped) {
  EventLoop loop;
  SiteBus bus(loop), other(loop);
  EXPECT_NE(bus.Sender(), other.Sender());  // two games of one program hear each other
  std::vector<std::string> heard;
  bus.Subscribe("t", [&](std::string_view payload) { heard.emplace_back(payload); });
  bus.Deliver(other.Sender(), "t", "one");
  bus.Deliver(bus.Sender(), "t", "own");
  bus.Deliver(other.Sender(), "u", "no handler");
  EXPECT_EQ(heard, (std::vector<std::string>{"one"}));
}

}  // namespace
}  // namespace jade
