// Backing up the live database while the server goes on serving. A SQLite database is
// copied with SQLite's online backup interface from one read snapshot (in WAL mode a reader
// holds back no writer), checked, and renamed into place whole; a PostgreSQL database is
// dumped with pg_dump, whose command line is made for the configured data source.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace jade {

class BackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BackupResult {
  std::string source;  // the database file copied
  long long pages = 0;
  long long bytes = 0;
};

// The database file of a sqlite3:// DSN ("" for any other kind of data source).
std::string SqliteFileOf(const std::string& dsn);

// Copies the SQLite database file source into target: written as target + ".part" and
// renamed to target once complete and whole, so a failed run leaves an older target as it
// was. progress(done, total) is told the pages copied after each step.
BackupResult BackupSqlite(const std::string& source, const std::string& target,
                          const std::function<void(long long, long long)>& progress = {});

// The pg_dump command that dumps a postgresql:// DSN into target, quoted for a POSIX shell;
// any password in the DSN is left out (pg_dump asks for it, or reads PGPASSWORD).
std::string PgDumpCommand(const std::string& dsn, const std::string& target);

}  // namespace jade
