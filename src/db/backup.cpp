#include "db/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "db/database.h"

namespace jade {

namespace {

// Pages per step: a few megabytes, so that progress can be told on a large file.
constexpr int kPagesPerStep = 1024;
// A step that finds the source locked is tried again, for at most about five seconds.
constexpr int kBusyRetries = 250;
constexpr int kBusyPauseMs = 20;

class Connection {
 public:
  Connection(const std::string& file, int flags, const std::string& what) {
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) Fail(what + " " + file);
  }
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* Handle() const { return db_; }

  [[noreturn]] void Fail(const std::string& what) const {
    throw BackupError(what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
  }

  // The first column of the first row of sql, as text ("" when there is none).
  std::string Single(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
    std::string value;
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      if (text) value = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(sql);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Copies from into to, all steps reading the one snapshot from holds.
long long CopyPages(const Connection& from, const Connection& to,
                    const std::function<void(long long, long long)>& progress) {
  sqlite3_backup* backup = sqlite3_backup_init(to.Handle(), "main", from.Handle(), "main");
  if (!backup) to.Fail("cannot start the backup");
  int rc = SQLITE_OK;
  int busy = 0;
  while (rc == SQLITE_OK || ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy <= kBusyRetries)) {
    if (rc != SQLITE_OK) sqlite3_sleep(kBusyPauseMs);
    rc = sqlite3_backup_step(backup, kPagesPerStep);
    if (rc == SQLITE_OK) busy = 0;
    long long total = sqlite3_backup_pagecount(backup);
    if (progress && (rc == SQLITE_OK || rc == SQLITE_DONE)) progress(total - sqlite3_backup_remaining(backup), total);
  }
  long long pages = sqlite3_backup_pagecount(backup);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throw BackupError(std::string("the copy stopped: ") + sqlite3_errstr(rc));
  return pages;
}

void SyncDirectoryOf(const std::string& file) {
  std::filesystem::path dir = std::filesystem::absolute(file).parent_path();
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

long long WriteCopy(const std::string& source, const std::string& part,
                    const std::function<void(long long, long long)>& progress) {
  // Read-write only so that the WAL index can be shared; nothing is written to the source.
  Connection from(source, SQLITE_OPEN_READWRITE, "cannot open the database");
  sqlite3_busy_timeout(from.Handle(), 5000);
  // One read transaction over the whole copy: other connections' commits neither wait for
  // it nor restart it, and the copy is the database as it stood when it began.
  from.Single("begin");
  from.Single("select count(*) from sqlite_master");
  Connection to(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "cannot create");
  long long pages = CopyPages(from, to, progress);
  from.Single("commit");
  // The copy is one self-contained file, whatever journal the live database keeps.
  to.Single("pragma journal_mode=delete");
  std::string check = to.Single("pragma integrity_check");
  if (check != "ok") throw BackupError("the copy failed its integrity check: " + check);
  return pages;
}

}  // namespace

std::string SqliteFileOf(const std::string& dsn) {
  size_t scheme = dsn.find("://");
  if (scheme == std::string::npos) return "";
  std::string kind = dsn.substr(0, scheme);
  if (kind != "sqlite3" && kind != "sqlite") return "";
  std::string parameters = dsn.substr(scheme + 3);
  if (parameters.find('=') == std::string::npos) return parameters;  // a bare file name
  std::istringstream words(parameters);
  std::string word;
  while (words >> word) {
    for (const char* key : {"db=", "dbname="}) {
      if (word.rfind(key, 0) == 0) return word.substr(std::char_traits<char>::length(key));
    }
  }
  return "";
}

BackupResult BackupSqlite(const std::string& source, const std::string& target,
                          const std::function<void(long long, long long)>& progress) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) throw BackupError("no database file " + source);
  if (std::filesystem::equivalent(source, target, ec)) {
    throw BackupError("the backup would replace the database " + source + " itself; name another file");
  }
  const std::string part = target + ".part";
  std::filesystem::remove(part, ec);
  BackupResult result{source, 0, 0};
  try {
    result.pages = WriteCopy(source, part, progress);
    std::filesystem::rename(part, target);
  } catch (const std::filesystem::filesystem_error& e) {
    std::filesystem::remove(part, ec);
    throw BackupError("cannot put the copy in place as " + target + ": " + e.code().message());
  } catch (...) {
    std::filesystem::remove(part, ec);
    throw;
  }
  SyncDirectoryOf(target);
  result.bytes = static_cast<long long>(std::filesystem::file_size(target, ec));
  return result;
}

std::string PgDumpCommand(const std::string& dsn, const std::string& target) {
  std::string shown = DescribeDataSource(DbConnectInfo{dsn, "", "", ""});
  size_t scheme = shown.find("://");
  std::string conninfo = scheme == std::string::npos ? shown : shown.substr(scheme + 3);
  return "pg_dump --format=custom --file=" + ShellQuoted(target) + " --dbname=" + ShellQuoted(conninfo);
}

}  // namespace jade
