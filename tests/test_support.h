// Helpers shared by the tests: databases on both engines, temporary site directories.
#pragma once

#include <memory>
#include <string>

#include "db/database.h"
#include "platform/clock.h"

namespace jade::test {

// A fixed moment for tests: 2026-12-12 12:00:00 UTC (tests run with TZ=UTC).
inline constexpr int64_t kTestNow = 1797076800;
inline constexpr double kTestNowDay = 46368.5;

// An empty database of the given engine ("sqlite" in memory, or "postgresql" on the
// server of JADE_TEST_PG, in a database of its own that is dropped at the end).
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
  const Clock* clock_ = nullptr;
};

// Loads the schema of the engine into an empty database.
void LoadSchema(Database& db);

// A fresh copy of the sample site in a temporary directory, removed at the end.
class TempSite {
 public:
  TempSite();
  ~TempSite();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& relative) const { return path_ + "/" + relative; }
  void Write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

// True when make test demands every engine (a missing PostgreSQL is then a failure).
bool PostgresRequired();

}  // namespace jade::test

// Skips the test when its database cannot be had (and fails when make test needs it).
#define JADE_REQUIRE_DB(holder, engine, clock)                                          \
  std::string jade_skip_reason;                                                         \
  holder = ::jade::test::TestDatabase::Create(engine, clock, &jade_skip_reason);        \
  if (!holder) {                                                                        \
    if (::jade::test::PostgresRequired()) FAIL() << jade_skip_reason;                   \
    GTEST_SKIP() << jade_skip_reason;                                                   \
  }
