#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <asio/executor_work_guard.hpp>

#include "db/embedded_sql.h"
#include "db/init_db.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/worker.h"

namespace jade::test {

namespace {

// Every test process runs in UTC so that pinned clocks give the same local times.
struct UtcEnvironment : ::testing::Environment {
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
// The variable exists for its initialiser, which registers the environment before main starts the
// tests. GoogleTest takes ownership and deletes it.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

// Gives digits only, because the suffix also goes unquoted into the name of a database.
std::string RandomSuffix() {
  std::random_device rd;
  return std::to_string(rd()) + std::to_string(rd() % 1000);
}

}  // namespace

void IgnoreOdbcDriverLeaks() {
#if defined(__SANITIZE_ADDRESS__)
  // No __lsan_enable follows, so this has to come before the driver makes its first allocations.
  __lsan_disable();
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);  // for the servers it starts
#endif
}

bool EngineRequired(const std::string& engine) {
  // rfind from position 0 can match only at the start, so it tests for the prefix. A demand is a
  // value that begins with 1, and sqlite is never demanded.
  const char* v = std::getenv(engine.rfind("odbc-", 0) == 0 ? "JADE_REQUIRE_ODBC" : "JADE_REQUIRE_PG");
  return engine != "sqlite" && v && *v == '1';
}

std::unique_ptr<TestDatabase> TestDatabase::Create(const std::string& engine, const Clock& clock,
                                                   std::string* skip_reason) {
  auto holder = std::unique_ptr<TestDatabase>(new TestDatabase());
  holder->clock_ = &clock;
  if (engine == "sqlite") {
    holder->dsn_ = "sqlite3://db=:memory:";
    holder->db_ = Database::Connect({holder->dsn_, "", "", "FULL"}, clock);
    return holder;
  }
  if (engine == "sqlite-file") {
    holder->file_ = (std::filesystem::temp_directory_path() / ("jade-test-" + RandomSuffix() + ".db")).string();
    holder->dsn_ = "sqlite3://db=" + holder->file_;
    holder->db_ = Database::Connect({holder->dsn_, "", "", "NORMAL"}, clock);
    return holder;
  }
  bool odbc = engine.rfind("odbc-", 0) == 0;
  if (odbc && !std::getenv("ODBCINI")) {
    *skip_reason = "no ODBC data sources (make test names them with scripts/with-odbc.sh)";
    return nullptr;
  }
  if (odbc) IgnoreOdbcDriverLeaks();
  if (engine == "odbc-sqlite") {
    holder->file_ = (std::filesystem::temp_directory_path() / ("jade-odbc-" + RandomSuffix() + ".db")).string();
    holder->dsn_ = "jade_sqlite;Database=" + holder->file_;
    holder->db_ = Database::Connect({holder->dsn_, "", "", "FULL"}, clock);
    return holder;
  }
  const char* server = std::getenv("JADE_TEST_PG");
  if (!server || !*server) {
    *skip_reason = "JADE_TEST_PG is not set (make test starts a PostgreSQL server for these tests)";
    return nullptr;
  }
  auto admin = Database::Connect({server, "", "", ""}, clock);
  holder->drop_name_ = "jade_test_" + RandomSuffix();
  admin->Execute("create database " + holder->drop_name_);
  if (odbc) {
    holder->dsn_ = "jade_pg;Database=" + holder->drop_name_;
    holder->db_ = Database::Connect({holder->dsn_, "jade", "", ""}, clock);
    return holder;
  }
  std::string dsn = server;
  size_t pos = dsn.find("dbname=");
  dsn = dsn.substr(0, pos) + "dbname=" + holder->drop_name_;
  holder->dsn_ = dsn;
  holder->db_ = Database::Connect({dsn, "", "", ""}, clock);
  return holder;
}

TestDatabase::~TestDatabase() {
  db_.reset();
  if (!file_.empty()) {
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file_ + end);
  }
  if (drop_name_.empty()) return;
  try {
    auto admin = Database::Connect({std::getenv("JADE_TEST_PG"), "", "", ""}, *clock_);
    admin->Execute("drop database if exists " + drop_name_);
  } catch (const std::exception&) {
  }
}

void SetGatherPool(Database& db, int kind, int amount) {
  db.Execute("delete from jade_gather_pool where Kind=?", {kind});
  db.Execute("insert into jade_gather_pool(Kind,Amount) values(?,?)", {kind, amount});
}

void LoadSchema(Database& db) {
  const char* schema = db.Dialect() == DbEngine::kSqlite ? kSql_schema_sqlite : kSql_schema_postgresql;
  for (const auto& statement : SplitSqlStatements(schema)) db.Execute(statement);
}

TempSite::TempSite() {
  namespace fs = std::filesystem;
  path_ = (fs::temp_directory_path() / ("jade-site-" + RandomSuffix())).string();
  fs::copy(JADE_SITE_DIR, path_, fs::copy_options::recursive);
  // A test site never starts with the developer's database or logs.
  for (const char* leftover : {"jade.db", "jade.db-wal", "jade.db-shm"}) fs::remove(path_ + "/" + leftover);
  SetKey("jade.ini", "Register", "0");
}

TempSite::~TempSite() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempSite::Write(const std::string& relative, const std::string& content) const {
  // A failed ASSERT marks the test as failed but leaves just this function; the caller goes on.
  ASSERT_TRUE(WriteSmallFile(File(relative), content)) << relative;
}

void TempSite::SetKey(const std::string& relative, const std::string& key, const std::string& value,
                      const std::string& section) const {
  std::string text = ReadWholeFile(File(relative)).value_or("");
  std::string line = key + "=" + value;
  // The key counts only at the start of a line, so "Port" is not found inside "MyPort=80". Letter
  // case and blanks have to match exactly, and the section is not looked at when the line exists.
  size_t at = text.compare(0, key.size() + 1, key + "=") == 0 ? 0 : text.find("\n" + key + "=");
  if (at != std::string::npos) {
    // Steps over the line break that the search included, so that it stays in the text.
    if (at > 0) ++at;
    size_t end = std::min(text.find('\n', at), text.size());
    text.replace(at, end - at, line);
  } else if (size_t h = text.find("[" + section + "]"); h != std::string::npos) {
    // The 2 stands for the brackets: for [System] the new line goes in 8 characters after h, right
    // behind the "]".
    text.insert(h + section.size() + 2, "\n" + line);
  } else {
    text += "\n[" + section + "]\n" + line + "\n";
  }
  Write(relative, text);
}

bool RunLoopUntil(EventLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto work = asio::make_work_guard(loop.Context());  // so that waiting for a post does not end the run
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A handler may have stopped the loop, and a stopped context runs nothing until it is
    // restarted.
    if (loop.Stopped()) loop.Context().restart();
    // The short wait lets done() and the deadline be looked at again even when no event comes.
    loop.Context().run_one_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::function<void()> Gate::Work() {
  // The job shares the state and does not point to the gate, because it may still wake up and read
  // open after the gate has gone.
  return [state = state_] {
    std::unique_lock lock(state->mutex);
    ++state->arrived;
    state->changed.notify_all();
    // The result is not used: after 60 seconds the job goes on even if nobody opened the gate.
    // Once open, the gate stays open and later jobs pass straight through.
    state->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state->open; });
  };
}

bool Gate::AwaitArrivals(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  // arrived never goes down, so count is the total since the gate was made and not the number
  // waiting now.
  return state_->changed.wait_for(lock, timeout, [&] { return state_->arrived >= count; });
}

void Gate::Open() {
  std::lock_guard lock(state_->mutex);
  state_->open = true;
  state_->changed.notify_all();
}

PasswordWorkJam::PasswordWorkJam(Game& game) {
  const Settings& s = game.settings;
  // This has to equal the worker's real number of threads: with too few jobs a thread stays free,
  // and with too many the wait for arrivals times out.
  int threads = WorkerThreadCount(s.PasswordThreads, std::thread::hardware_concurrency());
  Worker& worker = game.PasswordWorker();
  auto offer = [&](std::function<void()> work) {
    ++jobs_;
    // Each job has a key of its own, so no key's share runs out before the queue is full. The
    // continuation shares the counter because it may run after the jam has gone.
    return worker.TryRun("192.0.2." + std::to_string(jobs_), std::move(work), [ended = ended_] { ++*ended; });
  };
  for (int i = 0; i < threads; ++i) {
    if (!offer(gate_.Work())) return;
  }
  // Filling starts once every thread is held; before that, a thread could take a filler job and
  // leave a place in the queue.
  if (!gate_.AwaitArrivals(threads)) return;
  for (int i = 0; i < s.PasswordQueue; ++i) {
    if (!offer([] {})) return;
  }
  // Reached only when every job was taken: 2 threads and a queue of 4 make 6 jobs. Any earlier
  // return leaves Holds() false.
  holds_ = true;
}

bool PasswordWorkJam::Release(EventLoop& loop) {
  gate_.Open();
  // The continuations that raise the counter run on the loop, here on the calling thread, so a
  // plain int is enough.
  return RunLoopUntil(loop, [&] { return *ended_ == jobs_; });
}

}  // namespace jade::test
