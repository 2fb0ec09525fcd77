// The one database connection of the process and the single way of reaching it.
//
//   auto rows = db.Query("select C7,N6 from Y where ID=?", {id});
//   if (!rows.Eof()) silver = rows.Int("N6");
//   db.Execute("update Y set N6=N6-? where ID=?", {fee, id});
//   std::vector<DbParam> values = ...;  db.Query(sql_built_at_run_time, values);
//
// Values from outside reach SQL as bound parameters ("?" in the text). Texts go in and
// come out as wire text (GB2312/GB18030); the database keeps UTF-8. The desktop dialect
// of operator-written SQL keeps working: Now() becomes the game clock's day number and
// "select top N" becomes LIMIT N (dialect.h). The rows come back as a ResultSet
// (result_set.h); every failure is a DbError.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "db/result_set.h"
#include "db/statement_stats.h"

namespace soci {
class session;
}

namespace jade {

class Clock;
class OdbcStatements;
class OperatorGuard;
class PgPipeline;
class SociStatements;
class SqliteStatements;

// A value bound to one "?" of a statement.
class DbParam {
 public:
  DbParam(int v) : value_(static_cast<long long>(v)) {}
  DbParam(long v) : value_(static_cast<long long>(v)) {}
  DbParam(long long v) : value_(v) {}
  DbParam(double v) : value_(v) {}
  DbParam(const char* v) : value_(std::string(v)) {}
  DbParam(std::string_view v) : value_(std::string(v)) {}
  DbParam(const std::string& v) : value_(v) {}
  const std::variant<long long, double, std::string>& Value() const { return value_; }

 private:
  std::variant<long long, double, std::string> value_;
};

// The values of a statement: a braced list ({id, name}) or a list built at run time.
using DbParams = std::span<const DbParam>;

enum class DbEngine { kSqlite, kPostgresql, kOdbc };

// A query named before it is run, so that several can be read ahead together.
struct DbRead {
  std::string sql;
  std::vector<DbParam> params;
};

struct DbConnectInfo {
  std::string dsn;  // "backend://parameters" or an ODBC data source name
  std::string uid;
  std::string pwd;
  std::string sqlite_synchronous = "FULL";
};

class Database {
 public:
  // Connects; throws DbError naming the data source (never its password).
  static std::unique_ptr<Database> Connect(const DbConnectInfo& info, const Clock& clock);
  ~Database();

  ResultSet Query(std::string_view sql, std::initializer_list<DbParam> params = {}) {
    return Query(sql, DbParams(params.begin(), params.size()));
  }
  ResultSet Query(std::string_view sql, DbParams params);
  // Runs a statement that returns no rows; gives the number of rows it changed.
  long long Execute(std::string_view sql, std::initializer_list<DbParam> params = {}) {
    return Execute(sql, DbParams(params.begin(), params.size()));
  }
  long long Execute(std::string_view sql, DbParams params);

  // On a database server (PostgreSQL) runs the reads together, in one round trip, and
  // keeps each result for the first Query of the same text and values, until a statement
  // other than a select runs, a transaction begins or DropReadsAhead. Elsewhere (SQLite
  // answers in the process; ODBC has no pipeline) there is nothing to gain: it does nothing.
  bool CanReadAhead() const { return engine_ == DbEngine::kPostgresql; }
  void ReadAhead(std::span<const DbRead> reads);
  void DropReadsAhead() { read_ahead_.clear(); }

  DbEngine Engine() const { return engine_; }
  // The SQL the database speaks, SQLite's or PostgreSQL's, also behind an ODBC data source
  // (kOdbc: a source that is neither).
  DbEngine Dialect() const { return dialect_; }
  // The data source as it may be shown: the DSN without any password.
  const std::string& Describe() const { return description_; }
  // Where the connection's losses and recoveries are told (wire text, one line each).
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
  // True from a lost server connection until it is made again.
  bool ConnectionLost() const { return connection_lost_; }
  // Every statement run so far (queries and executes), counted and timed.
  const StatementStats& Stats() const { return stats_; }
  // Makes this a connection for operators' free SQL: each statement stops at limit, and on
  // SQLite runs under the authorizer of operator_guard.h. Called again it sets the limit
  // anew (on PostgreSQL a statement of the operator's may have changed it).
  void GuardForOperators(std::chrono::milliseconds limit);
  // Statement text as the engine will see it (dialect translated, placeholders numbered);
  // used_now tells whether Now() was replaced by the time of day.
  // placeholder: the prefix of the numbered names ("$" for libpq's own calls).
  std::string Translate(std::string_view sql, bool has_params, bool* used_now = nullptr,
                        std::string_view placeholder = ":p") const;

 private:
  friend class DbTransaction;
  void Begin();
  void Commit();
  void Rollback() noexcept;

  Database(const Clock& clock, DbEngine engine, std::string description);
  ResultSet Run(std::string_view sql, DbParams params, bool returns_rows, long long* affected);
  ResultSet RunSoci(const std::string& utf8_text, bool used_now, DbParams params, bool returns_rows,
                    long long* affected);
  ResultSet RunOdbc(const std::string& utf8_text, bool used_now, DbParams params, bool returns_rows,
                    long long* affected);
  void AfterConnect(const std::string& sqlite_synchronous);
  // A server connection that broke is made again before the next statement, at most once
  // a second; meanwhile every statement fails at once instead of waiting on a dead socket.
  void NoteFailure(const char* error);
  void Reconnect();

  const Clock& clock_;
  DbEngine engine_;
  DbEngine dialect_;
  std::string description_;
  std::unique_ptr<soci::session> session_;
  // Statements prepared once and kept, by engine: PostgreSQL's on SOCI, SQLite's on the
  // session's own handle, ODBC's on the driver's calls (statement_cache.h, odbc_statements.h).
  std::unique_ptr<SociStatements> soci_;
  std::unique_ptr<SqliteStatements> sqlite_;
  std::unique_ptr<OdbcStatements> odbc_;
  std::unique_ptr<PgPipeline> pipeline_;
  std::unique_ptr<OperatorGuard> guard_;
  std::unordered_map<std::string, ResultSet> read_ahead_;  // by ReadKey
  bool connection_lost_ = false;
  std::chrono::steady_clock::time_point next_reconnect_{};
  std::function<void(const std::string&)> log_;
  StatementStats stats_;
};

// A transaction that rolls back unless committed: a move of money or goods that writes
// more than one row is all or nothing.
//
//   DbTransaction tx(db);
//   if (!characters.Debit(id, column::kSilver, fee)) return refusal;  // rolled back
//   characters.Credit(payee, column::kSilver, fee);
//   tx.Commit();
class DbTransaction {
 public:
  explicit DbTransaction(Database& db);
  ~DbTransaction();
  DbTransaction(const DbTransaction&) = delete;
  DbTransaction& operator=(const DbTransaction&) = delete;
  void Commit();

 private:
  Database& db_;
  bool done_ = false;
};

// The halves of a DSN "backend://parameters", the backend lower-cased; an ODBC data source
// name has no backend and is all parameters.
struct DsnParts {
  std::string backend;
  std::string parameters;
  bool Postgresql() const { return backend == "postgresql" || backend == "postgres"; }
};
DsnParts SplitDsn(std::string_view dsn);

// Text of a data source for messages: "password=..." / "PWD=..." parts are left out.
std::string DescribeDataSource(const DbConnectInfo& info);

}  // namespace jade
