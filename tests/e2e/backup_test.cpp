// jade-server backup: a consistent copy of the live database while others write to it.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "e2e/server_process.h"
#include "test_support.h"

namespace jade {
namespace {

// A connection of the test's own, as the server holds one.
struct Sqlite {
  // A failed open is reported with EXPECT, since gtest's fatal assertions return from the function
  // and cannot be used in a constructor. With the busy timeout, a statement that meets a lock
  // retries for up to 1000 ms before it fails.
  explicit Sqlite(const std::string& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 1000);
  }
  ~Sqlite() { sqlite3_close(db); }
  bool Run(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  // Gives the first column of the first row, or -1 when there is no row or the SQL does not
  // compile: a failed prepare leaves the statement null, stepping null is an error, and finalizing
  // null does nothing. The counts asked for here are never negative, so -1 stands out.
  long long Number(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    long long n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return n;
  }
  sqlite3* db = nullptr;
};

// Uses the separate sqlite3 program, so the copy is judged by something other than the server or
// this test's connection. Both arguments are put in single quotes and must not contain one. Errors
// are folded into the result, so a missing program or an unreadable file shows up in the
// comparison.
std::string SqliteShell(const std::string& file, const std::string& sql) {
  std::string command = "sqlite3 '" + file + "' '" + sql + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

TEST(Backup, CopiesTheLiveDatabaseWhileAnotherConnectionWrites) {
  test::TempSite site;
  ASSERT_EQ(test::RunServerCommand(site.Path(), {"init-db"}).exit_status, 0);
  const std::string live = site.File("jade.db");
  {
    // Some megabytes, so that the copy takes several steps.
    Sqlite db(live);
    ASSERT_TRUE(db.Run("create table probe(id integer primary key, note text not null)"));
    // 30000 rows of 300 characters make about 9 MB. The ids run from 1 to 30000 without a gap,
    // which the row check at the end relies on.
    ASSERT_TRUE(db.Run("with recursive n(i) as (select 1 union all select i+1 from n where i<30000) "
                       "insert into probe(note) select printf('%0300d', i) from n"));
  }

  std::atomic<bool> stop{false};
  std::atomic<long long> written{0};
  std::atomic<int> failed{0};
  std::thread writer([&] {
    Sqlite db(live);
    while (!stop) {
      // Each insert commits by itself. One that stays locked out for longer than the busy timeout
      // counts as failed, so the failed counter shows whether the backup held the lock too long.
      if (db.Run("insert into probe(note) values(printf('%0300d', 0))")) ++written;
      else ++failed;
    }
  });
  while (written < 10) std::this_thread::yield();
  // Taken before the backup starts, so it is a lower bound for the copy: these rows were already
  // committed, while later ones may or may not be in it.
  long long committed_before = Sqlite(live).Number("select count(*) from probe");
  long long written_before = written;
  auto backup = test::RunServerCommand(site.Path(), {"backup", site.File("copy.db")});
  // Read before the writer is told to stop, so that inserts made after the backup ended add as
  // little as possible to the count.
  long long written_during = written - written_before;
  stop = true;
  // The join comes before the first fatal assertion. Leaving the test with a running std::thread
  // would end the whole process, and the thread uses this function's locals by reference.
  writer.join();

  ASSERT_EQ(backup.exit_status, 0) << backup.err;
  EXPECT_NE(backup.out.find("integrity checked"), std::string::npos) << backup.out;
  EXPECT_EQ(failed, 0) << "a write waited past its timeout for the backup";
  EXPECT_GT(written_during, 0) << "writes went on while the copy was made";
  EXPECT_FALSE(std::filesystem::exists(site.File("copy.db.part")));

  // The copy is whole, one file, and holds every row committed before it began: the rows
  // 1..n of one moment, nothing torn.
  EXPECT_EQ(SqliteShell(site.File("copy.db"), "pragma integrity_check; pragma journal_mode;"), "ok\ndelete\n");
  Sqlite copy(site.File("copy.db"));
  long long rows = copy.Number("select count(*) from probe");
  EXPECT_GE(rows, committed_before);
  // With ids that start at 1 and have no gaps, the highest id equals the row count. A copy with
  // 30025 rows must end at id 30025; one lost row in the middle would give 30024 against 30025.
  EXPECT_EQ(copy.Number("select max(id) from probe"), rows);
  // The writer touches only probe, so B can be compared with the live database even though that
  // has moved on since the copy.
  EXPECT_EQ(copy.Number("select count(*) from B"), Sqlite(live).Number("select count(*) from B"));
}

TEST(Backup, RefusalsSayWhyAndLeaveNoPartialFile) {
  test::TempSite site;
  ASSERT_EQ(test::RunServerCommand(site.Path(), {"init-db"}).exit_status, 0);
  struct Case {
    std::string target, error;
  } cases[] = {
      {"/nonexistent-dir/copy.db", "cannot create /nonexistent-dir/copy.db.part"},
      {site.File("jade.db"), "would replace the database"},
  };
  // One target cannot be created and the other is the live database itself. Both must fail with
  // status 1 and their own message, and the database is checked afterwards because the second case
  // aimed at it.
  for (const auto& c : cases) {
    auto result = test::RunServerCommand(site.Path(), {"backup", c.target});
    EXPECT_EQ(result.exit_status, 1) << c.target;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(c.target + ".part")) << c.target;
  }
  EXPECT_EQ(SqliteShell(site.File("jade.db"), "pragma integrity_check;"), "ok\n");

  // PostgreSQL is dumped by its own tool; the command is given, without the password.
  site.Write("jade.ini", "[System]\nDSN=postgresql://dbname=jade host=127.0.0.1 user=jade password=topsecret\n");
  // The quote in the path tests the shell quoting: it must come out as '\'' so that the printed
  // line can be pasted into a shell. The command goes to standard output alone, the explanation to
  // standard error, and the status is 1 because no backup was made.
  auto pg = test::RunServerCommand(site.Path(), {"backup", "/var/backups/jade's.dump"});
  EXPECT_EQ(pg.exit_status, 1);
  EXPECT_NE(pg.err.find("pg_dump"), std::string::npos) << pg.err;
  EXPECT_EQ(pg.out,
            "pg_dump --format=custom --file='/var/backups/jade'\\''s.dump' "
            "--dbname='dbname=jade host=127.0.0.1 user=jade'\n");
}

}  // namespace
}  // namespace jade
