// The database taken away under a running server: every page still answers with its own
// failure text, the rooms keep their streams, and what was answered as done stays done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/web_player.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade::test {
namespace {

using namespace std::chrono_literals;

const char* const kDepositDone = "存进了钱庄";
const char* const kDepositFailed = "调用存款程序时出错。";
const char* const kStateFailed = "调用显示状态程序时出错。";

// A player's deposit as the file holds it, read with a connection of the test's own.
long long StoredDeposit(const std::string& dsn, int id) {
  FixedClock clock(kTestNow);
  auto db = Database::Connect({dsn, "", "", "FULL"}, clock);
  return db->Query("select N8 from Y where ID=?", {id}).Int64("N8");
}

// Keeps asking for State.xsl until stopped; counts the requests that got no answer.
class StatusLoad {
 public:
  explicit StatusLoad(WebPlayer& player) : thread_([this, &player] {
    while (!stop_) {
      if (!player.State()) ++unanswered_;
      ++asked_;
    }
  }) {}
  ~StatusLoad() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Asked() const { return asked_; }
  int Unanswered() const { return unanswered_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0}, unanswered_{0};
  std::thread thread_;
};

TEST(PostgresqlFaults, PagesAnswerWhileTheDatabaseIsAwayAndTheServerReconnectsByItself) {
  const char* ctl = std::getenv("JADE_TEST_PG_CTL");
  FixedClock clock(kTestNow);
  std::unique_ptr<TestDatabase> pg;
  JADE_REQUIRE_DB(pg, "postgresql", clock);
  if (!ctl) GTEST_SKIP() << "JADE_TEST_PG_CTL is not set (scripts/with-postgres.sh sets it)";
  ServedSite site(pg->Dsn());
  site.Start();
  WebPlayer player(site, "甲乙丙"), reader(site, "丁戊己");
  ASSERT_TRUE(player.Join()) << player.LastBody();
  ASSERT_TRUE(reader.Join()) << reader.LastBody();
  ASSERT_TRUE(Shows(player.Deposit(100), kDepositDone));
  ASSERT_TRUE(player.EnterRoom(1));

  StatusLoad load(reader);
  ASSERT_EQ(std::system((std::string(ctl) + " stop >/dev/null").c_str()), 0);
  EXPECT_TRUE(Shows(player.Deposit(100), kDepositFailed)) << player.LastBody();
  EXPECT_TRUE(Shows(player.State(), kStateFailed)) << player.LastBody();
  // A room line needs no database (the first one waits out the room's three seconds).
  EXPECT_TRUE(Eventually([&] { return player.Say("有人吗") && player.LastBody().find("alert") == std::string::npos; }));
  EXPECT_NE(player.Stream().ReadFor(500ms).find("有人吗"), std::string::npos) << WireToUtf8(player.LastBody());
  EXPECT_FALSE(player.Stream().ClosedByServer(100ms));

  ASSERT_EQ(std::system((std::string(ctl) + " start >/dev/null").c_str()), 0);
  EXPECT_TRUE(Eventually([&] { return Shows(player.Deposit(100), kDepositDone); }))
      << WireToUtf8(player.LastBody()) << site.Server().Output();
  load.Stop();
  EXPECT_GT(load.Asked(), 0);
  EXPECT_EQ(load.Unanswered(), 0);
  EXPECT_EQ(StoredDeposit(pg->Dsn(), player.Id()), 200);  // the failed one was never applied
  EXPECT_TRUE(site.Server().WaitForOutput(WireToUtf8(" 数据库已重新连接。"))) << site.Server().Output();
}

// A write lock held by another program (an operator's sqlite3 shell in a transaction).
TEST(SqliteFaults, AWriteLockHeldElsewhereIsWaitedForBrieflyThenReported) {
  ServedSite site;
  site.Start();
  WebPlayer player(site, "甲乙丙");
  ASSERT_TRUE(player.Join()) << player.LastBody();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(site.Site().File("jade.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(Shows(player.Deposit(100), kDepositFailed)) << player.LastBody();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(Shows(player.State(), "甲乙丙")) << player.LastBody();  // readers go on

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(Shows(player.Deposit(100), kDepositDone)) << player.LastBody();
  EXPECT_EQ(StoredDeposit("sqlite3://db=" + site.Site().File("jade.db"), player.Id()), 100);
}

// A small file system of its own for the database; needs the right to mount.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& path) : path_(path) {
    std::filesystem::create_directories(path);
    mounted_ = mount("jade-faults", path.c_str(), "tmpfs", 0, "size=8m") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool SetReadOnly(bool read_only) {
    return mount("jade-faults", path_.c_str(), "tmpfs", MS_REMOUNT | (read_only ? MS_RDONLY : 0), "size=8m") == 0;
  }
  // Writes a file until the file system is full.
  void Fill() {
    std::ofstream filler(path_ + "/filler", std::ios::binary);
    std::string block(64 * 1024, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  void Drain() { std::filesystem::remove(path_ + "/filler"); }

 private:
  std::string path_;
  bool mounted_ = false;
};

// An open file cannot be made read-only under the server (the kernel refuses while it
// is open for writing), so the read-only case is a start on a read-only file system.
TEST(SqliteFaults, ADatabaseOnAReadOnlyFileSystemStopsStartUpWithOneClearLine) {
  TempSite scratch;
  SmallFileSystem fs(scratch.File("db"));
  if (!fs.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  std::string dsn = "sqlite3://db=" + scratch.File("db") + "/jade.db";
  ServedSite site(dsn);
  ASSERT_TRUE(fs.SetReadOnly(true));
  auto start = RunServerCommand(site.Site().Path(), {"--headless", "--base-port", std::to_string(site.GamePort())});
  EXPECT_EQ(start.exit_status, 1);
  EXPECT_NE(start.err.find("cannot connect to the database " + dsn + ": "), std::string::npos) << start.err;
}

// The database's file system fills up while the server runs.
TEST(SqliteFaults, AFullDiskRefusesWritesClearlyAndTheyWorkAgainOnceThereIsRoom) {
  TempSite scratch;
  SmallFileSystem fs(scratch.File("db"));
  if (!fs.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  std::string file = scratch.File("db") + "/jade.db";
  ServedSite site("sqlite3://db=" + file);
  site.Start();
  WebPlayer player(site, "甲乙丙");
  ASSERT_TRUE(player.Join()) << player.LastBody();
  int done = 0;
  fs.Fill();
  for (int i = 0; i < 200; ++i) {  // until the room left in the last pages is used up
    auto answer = player.Deposit(100);
    ASSERT_TRUE(answer);
    if (Shows(answer, kDepositDone)) ++done;
    if (Shows(answer, kDepositFailed)) break;
  }
  EXPECT_TRUE(Shows(player.Deposit(100), kDepositFailed)) << player.LastBody();
  EXPECT_TRUE(Shows(player.State(), "甲乙丙")) << player.LastBody();
  fs.Drain();
  EXPECT_TRUE(Shows(player.Deposit(100), kDepositDone)) << player.LastBody();
  ++done;
  EXPECT_EQ(site.Server().Stop(), 0);
  EXPECT_EQ(StoredDeposit("sqlite3://db=" + file, player.Id()), 100 * done);
}

// Players depositing side by side when the server is stopped, politely or not: every
// deposit answered as done is in the file; at most the one in flight may be there too.
void DepositsSurvive(int signal) {
  ServedSite site;
  site.Site().SetKey("jade.ini", "SqliteSynchronous", "FULL");
  site.Start();
  const char* names[] = {"甲乙丙", "丁戊己", "庚辛壬", "癸子丑"};
  std::vector<std::unique_ptr<WebPlayer>> players;
  for (const char* name : names) {
    players.push_back(std::make_unique<WebPlayer>(site, name));
    ASSERT_TRUE(players.back()->Join()) << players.back()->LastBody();
  }
  std::atomic<int> total{0};
  std::vector<int> done(players.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < players.size(); ++i) {
    threads.emplace_back([&, i] {
      while (Shows(players[i]->Deposit(100), kDepositDone)) {
        ++done[i];
        ++total;
      }
    });
  }
  ASSERT_TRUE(Eventually([&] { return total >= 200; }));
  kill(site.Server().Pid(), signal);
  for (auto& t : threads) t.join();
  // A second SIGTERM could land after the server let go of its handler on the way out.
  if (signal == SIGTERM) {
    EXPECT_EQ(site.Server().Wait(), 0);
  }
  for (size_t i = 0; i < players.size(); ++i) {
    long long stored = StoredDeposit("sqlite3://db=" + site.Site().File("jade.db"), players[i]->Id());
    EXPECT_GE(stored, 100LL * done[i]) << names[i];
    EXPECT_LE(stored, 100LL * (done[i] + 1)) << names[i];
  }
}

TEST(SqliteFaults, EveryDepositAnsweredAsDoneSurvivesSigterm) { DepositsSurvive(SIGTERM); }
TEST(SqliteFaults, EveryDepositAnsweredAsDoneSurvivesSigkill) { DepositsSurvive(SIGKILL); }

}  // namespace
}  // namespace jade::test
