// Helpers shared by the tests: databases on both engines, temporary site directories.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "db/database.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

namespace jade {
class Game;
}

namespace jade::test {

// Whether text holds part.
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fixed moment for tests: 2026-12-12 12:00:00 UTC (tests run with TZ=UTC).
inline constexpr int64_t kTestNow = 1797076800;
inline constexpr double kTestNowDay = 46368.5;

// An empty database of the given engine: "sqlite" in memory ("sqlite-file" in a temporary
// file, for a second connection to it); "postgresql" on the server of
// JADE_TEST_PG, in a database of its own that is dropped at the end; "odbc-sqlite" and
// "odbc-postgresql" the same through the ODBC data sources of scripts/with-odbc.sh.
// Returns nullptr with a reason in *skip_reason when the engine is not available.
class TestDatabase {
 public:
  static std::unique_ptr<TestDatabase> Create(const std::string& engine, const Clock& clock, std::string* skip_reason);
  ~TestDatabase();
  Database& Db() { return *db_; }
  std::unique_ptr<Database> Release() { return std::move(db_); }
  const std::string& Dsn() const { return dsn_; }

 private:
  std::unique_ptr<Database> db_;
  std::string dsn_;
  std::string drop_name_;  // PostgreSQL database to drop at the end
  std::string file_;       // SQLite file to remove at the end
  const Clock* clock_ = nullptr;
};

// Loads the schema of the engine into an empty database.
void LoadSchema(Database& db);

// Sets what the gathering pool of kind (0 神豆 .. 4 木材) holds.
void SetGatherPool(Database& db, int kind, int amount);

// A fresh copy of the sample site in a temporary directory, removed at the end. Its limits
// are set for the tests' load: every test registers from loopback, so one address may
// register any number of accounts (Register=0).
class TempSite {
 public:
  TempSite();
  ~TempSite();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& relative) const { return path_ + "/" + relative; }
  void Write(const std::string& relative, const std::string& content) const;
  // Sets key=value in an INI file of the site: its line, else a new line after [section].
  void SetKey(const std::string& relative, const std::string& key, const std::string& value,
              const std::string& section = "System") const;

 private:
  std::string path_;
};

// Runs the loop, waiting for work that other threads post to it, until done() holds;
// false when it still does not after the timeout.
bool RunLoopUntil(EventLoop& loop, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Work for another thread that stops at the gate until the test opens it (at the latest
// when the gate goes); the test can wait for the work to arrive there.
class Gate {
 public:
  Gate() : state_(std::make_shared<State>()) {}
  ~Gate() { Open(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  std::function<void()> Work();
  bool AwaitArrivals(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Open();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

// Keeps the game's password threads at a gate and fills the queue behind them with work
// of other addresses, so that the next password work is refused as busy.
class PasswordWorkJam {
 public:
  explicit PasswordWorkJam(Game& game);
  bool Holds() const { return holds_; }
  // Opens the gate and runs the loop until every job of the jam has ended.
  bool Release(EventLoop& loop);

 private:
  Gate gate_;
  std::shared_ptr<int> ended_ = std::make_shared<int>(0);
  int jobs_ = 0;
  bool holds_ = false;
};

// The ODBC drivers keep allocations of their own to the end of the process: in the
// sanitizer build a test that uses them, and the servers it starts, are not leak-checked.
void IgnoreOdbcDriverLeaks();

// True when make test demands this engine (a missing one is then a failure).
bool EngineRequired(const std::string& engine);

}  // namespace jade::test

// Skips the test when its database cannot be had (and fails when make test needs it).
#define JADE_REQUIRE_DB(holder, engine, clock)                                          \
  std::string jade_skip_reason;                                                         \
  holder = ::jade::test::TestDatabase::Create(engine, clock, &jade_skip_reason);        \
  if (!holder) {                                                                        \
    if (::jade::test::EngineRequired(engine)) FAIL() << jade_skip_reason;               \
    GTEST_SKIP() << jade_skip_reason;                                                   \
  }
