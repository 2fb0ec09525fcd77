#include "db/database.h"

// The Debian build of SOCI announces Boost support in its config header; we use none of
// it (it only adds templates) and do not need the Boost headers.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/odbc/soci-odbc.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "db/dialect.h"
#include "db/odbc_statements.h"
#include "db/operator_guard.h"
#include "db/pg_pipeline.h"
#include "db/statement_cache.h"
#include "platform/encoding.h"

namespace jade {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The SQLite handle of a SOCI session. The library does not export the type information of
// its backend class, which the sanitizers' dynamic type check would need.
__attribute__((no_sanitize("vptr"))) sqlite_api::sqlite3* SqliteHandle(soci::session& session) {
  return static_cast<soci::sqlite3_session_backend*>(session.get_backend())->conn_;
}

__attribute__((no_sanitize("vptr"))) PGconn* PgHandle(soci::session& session) {
  return static_cast<soci::postgresql_session_backend*>(session.get_backend())->conn_;
}

__attribute__((no_sanitize("vptr"))) void* OdbcHandle(soci::session& session) {
  return static_cast<soci::odbc_session_backend*>(session.get_backend())->hdbc_;
}

std::string ExactText(double d) {
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;  // the shortest form that reads back the same
  return std::string(buf, end);
}

// A query and its values as one key, the kind of each value included.
std::string ReadKey(std::string_view sql, DbParams params) {
  std::string key(sql);
  for (const DbParam& p : params) {
    const auto& v = p.Value();
    key += '\x1f';
    if (auto* n = std::get_if<long long>(&v)) {
      key += 'i' + std::to_string(*n);
    } else if (auto* d = std::get_if<double>(&v)) {
      key += 'd' + ExactText(*d);
    } else {
      key += 's' + std::get<std::string>(v);
    }
  }
  return key;
}

// A value in the text form the server parses for any parameter type.
std::string PgValueText(const DbParam& p) {
  const auto& v = p.Value();
  if (auto* n = std::get_if<long long>(&v)) return std::to_string(*n);
  if (auto* d = std::get_if<double>(&v)) return ExactText(*d);
  return WireToUtf8(std::get<std::string>(v));
}

// The database behind an ODBC data source, as its driver names it.
__attribute__((no_sanitize("vptr"))) DbEngine OdbcDialect(soci::session& session) {
  switch (static_cast<soci::odbc_session_backend*>(session.get_backend())->get_database_product()) {
    case soci::odbc_session_backend::prod_sqlite:
      return DbEngine::kSqlite;
    case soci::odbc_session_backend::prod_postgresql:
      return DbEngine::kPostgresql;
    default:
      return DbEngine::kOdbc;
  }
}

std::string SqliteParameters(const std::string& parameters) {
  // A bare file name is accepted as well as "db=file".
  return parameters.find('=') == std::string::npos ? "db=" + parameters : parameters;
}

}  // namespace

std::string DescribeDataSource(const DbConnectInfo& info) {
  std::string out;
  size_t i = 0;
  const std::string& s = info.dsn;
  while (i < s.size()) {
    size_t end = s.find_first_of(" ;", i);
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(i, end - i);
    std::string lower = Lower(part);
    if (lower.rfind("password=", 0) != 0 && lower.rfind("pwd=", 0) != 0) {
      out += part;
      // A separator is copied together with the part before it, so a part that is left out takes
      // its separator along and no gap remains.
      if (end < s.size()) out += s[end];
    }
    i = end + 1;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

Database::Database(const Clock& clock, DbEngine engine, std::string description)
    : clock_(clock), engine_(engine), dialect_(engine), description_(std::move(description)) {}

Database::~Database() {
  guard_.reset();
  soci_.reset();  // statements go before the session they belong to
  sqlite_.reset();
  odbc_.reset();
}

DsnParts SplitDsn(std::string_view dsn) {
  size_t scheme = dsn.find("://");
  if (scheme == std::string_view::npos) return {"", std::string(dsn)};
  return {Lower(dsn.substr(0, scheme)), std::string(dsn.substr(scheme + 3))};
}

std::unique_ptr<Database> Database::Connect(const DbConnectInfo& info, const Clock& clock) {
  DsnParts parts = SplitDsn(info.dsn);
  std::string backend = parts.backend.empty() ? "odbc" : parts.backend;
  std::string parameters = parts.parameters;
  if (parts.backend.empty()) parameters = "DSN=" + info.dsn + ";UID=" + info.uid + ";PWD=" + info.pwd;
  std::string description = DescribeDataSource(info);
  DbEngine engine;
  const soci::backend_factory* factory;
  if (backend == "sqlite3" || backend == "sqlite") {
    engine = DbEngine::kSqlite;
    factory = &soci::sqlite3;
    parameters = SqliteParameters(parameters);
  } else if (parts.Postgresql()) {
    engine = DbEngine::kPostgresql;
    factory = &soci::postgresql;
  } else if (backend == "odbc") {
    engine = DbEngine::kOdbc;
    factory = &soci::odbc;
  } else {
    throw DbError("unknown database kind \"" + backend + "\" in DSN " + description +
                  " (use sqlite3://, postgresql:// or an ODBC data source name)");
  }

  if (engine == DbEngine::kSqlite) {
    // Only the loop thread reaches the database: SQLite need not lock around every call.
    static const int configured = sqlite_api::sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    (void)configured;
  }
  std::unique_ptr<Database> db(new Database(clock, engine, description));
  try {
    db->session_ = std::make_unique<soci::session>(*factory, parameters);
    if (engine == DbEngine::kPostgresql) db->soci_ = std::make_unique<SociStatements>(*db->session_);
    if (engine == DbEngine::kSqlite) db->sqlite_ = std::make_unique<SqliteStatements>(SqliteHandle(*db->session_));
    if (engine == DbEngine::kOdbc) {
      db->dialect_ = OdbcDialect(*db->session_);
      db->odbc_ = std::make_unique<OdbcStatements>(OdbcHandle(*db->session_));
    }
    db->AfterConnect(info.sqlite_synchronous);
  } catch (const std::exception& e) {
    throw DbError("cannot connect to the database " + description + ": " + OneLine(e.what()));
  }
  return db;
}

void Database::AfterConnect(const std::string& sqlite_synchronous) {
  if (dialect_ == DbEngine::kSqlite) {
    // A setting other than "normal", in whatever case, means FULL, so a misspelt value gets the
    // more durable mode.
    std::string sync = Lower(sqlite_synchronous) == "normal" ? "NORMAL" : "FULL";
    // Set first, so that the statements after it wait up to 1000 ms for a lock held by another
    // process instead of failing at once.
    Execute("PRAGMA busy_timeout=1000");
    Query("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=" + sync);
  } else if (engine_ == DbEngine::kPostgresql) {
    Execute("SET client_encoding TO 'UTF8'");
  }
}

void Database::NoteFailure(const char* error) {
  if (sqlite_ || connection_lost_ || session_->is_connected()) return;
  connection_lost_ = true;
  if (soci_) soci_->Clear();  // their names on the server died with the connection
  pipeline_.reset();
  read_ahead_.clear();
  if (odbc_) odbc_->Clear();
  if (log_) log_(" 数据库连接中断，正在重连：" + OneLine(error));
}

void Database::Reconnect() {
  auto now = std::chrono::steady_clock::now();
  if (now < next_reconnect_) throw DbError("the connection to the database " + description_ + " is lost");
  // Set before the attempt, so a failed attempt counts as well. For the next second callers get an
  // error at once and do not each wait on a server that is down.
  next_reconnect_ = now + std::chrono::seconds(1);
  try {
    session_->reconnect();
    pipeline_.reset();  // a new connection handle
    if (odbc_) odbc_ = std::make_unique<OdbcStatements>(OdbcHandle(*session_));  // a new connection handle
    // Must be cleared before AfterConnect: its statements go through Run, which would otherwise
    // call Reconnect again and fail on the one-second limit. The handler below sets it back, since
    // AfterConnect may fail after this point.
    connection_lost_ = false;
    AfterConnect("");
  } catch (const std::exception& e) {
    connection_lost_ = true;
    throw DbError("cannot reconnect to the database " + description_ + ": " + OneLine(e.what()));
  }
  if (log_) log_(" 数据库已重新连接。");
}

void Database::GuardForOperators(std::chrono::milliseconds limit) {
  if (sqlite_) {
    if (!guard_) guard_ = std::make_unique<OperatorGuard>(SqliteHandle(*session_));
    guard_->SetLimit(limit);
  } else if (engine_ == DbEngine::kPostgresql) {
    Execute("SET statement_timeout=" + std::to_string(limit.count()));
  }
}

std::string Database::Translate(std::string_view sql, bool has_params, bool* used_now,
                                std::string_view placeholder) const {
  return TranslateDialect(sql, clock_, has_params, used_now, placeholder);
}

ResultSet Database::Query(std::string_view sql, DbParams params) { return Run(sql, params, true, nullptr); }

long long Database::Execute(std::string_view sql, DbParams params) {
  long long affected = 0;
  Run(sql, params, false, &affected);
  return affected;
}

void Database::Begin() {
  // Reads inside the transaction must come from the database, not from results fetched before it
  // began.
  read_ahead_.clear();
  if (sqlite_) {
    Execute("BEGIN IMMEDIATE");  // takes the write lock now, not at the first write
  } else {
    // A new connection can be opened here because no transaction has begun yet. Commit does not
    // try it: the work of an open transaction is gone with the connection that held it.
    if (connection_lost_) Reconnect();
    try {
      session_->begin();
    } catch (const std::exception& e) {
      NoteFailure(e.what());
      throw DbError(OneLine(e.what()));
    }
  }
}

void Database::Commit() {
  if (sqlite_) {
    Execute("COMMIT");
  } else {
    try {
      session_->commit();
    } catch (const std::exception& e) {
      NoteFailure(e.what());
      throw DbError(OneLine(e.what()));
    }
  }
}

// ~DbTransaction calls this, possibly while another exception is unwinding the stack. An exception
// escaping from here would end the program.
void Database::Rollback() noexcept {
  try {
    if (sqlite_) {
      Execute("ROLLBACK");
    } else {
      session_->rollback();
    }
  } catch (const std::exception&) {
    // Nothing more can be done: the engine ends a failed transaction by itself.
  }
}

DbTransaction::DbTransaction(Database& db) : db_(db) { db_.Begin(); }

DbTransaction::~DbTransaction() {
  // Leaving the scope by an early return or an exception, with Commit not reached, undoes the
  // work.
  if (!done_) db_.Rollback();
}

void DbTransaction::Commit() {
  db_.Commit();
  // Set after the commit has returned. If it throws, done_ stays false and the destructor still
  // rolls back.
  done_ = true;
}

ResultSet Database::Run(std::string_view sql, DbParams params, bool returns_rows,
                        long long* affected) {
  if (!read_ahead_.empty()) {
    auto ahead = returns_rows ? read_ahead_.find(ReadKey(sql, params)) : read_ahead_.end();
    if (ahead != read_ahead_.end()) {
      ResultSet rows = std::move(ahead->second);
      read_ahead_.erase(ahead);
      return rows;
    }
    if (!IsSelect(sql)) read_ahead_.clear();  // what was read ahead may be stale after it
  }
  StatementTiming timing(stats_);
  bool used_now = false;
  std::string text;
  try {
    // ODBC takes its values at "?"; the other engines at numbered names.
    text = WireToUtf8(Translate(sql, params.size() > 0 && !odbc_, &used_now));
  } catch (const std::exception& e) {
    throw DbError(e.what());
  }
  // A statement that carries the time of day is never the same twice: it is not kept.
  if (connection_lost_ && !sqlite_) Reconnect();
  if (guard_) guard_->Arm();
  ResultSet rows = sqlite_ ? sqlite_->Run(text, !used_now, params, affected)
                   : odbc_ ? RunOdbc(text, used_now, params, returns_rows, affected)
                           : RunSoci(text, used_now, params, returns_rows, affected);
  timing.Succeeded();
  return rows;
}

// Sends several reads in one batch and stores the results for Run to find. It reports no error for
// a read it leaves out; that read simply runs the ordinary way when Query asks for it.
void Database::ReadAhead(std::span<const DbRead> reads) {
  read_ahead_.clear();
  if (!CanReadAhead() || connection_lost_ || reads.empty()) return;
  std::vector<PgQuery> queries;
  std::vector<std::string> keys;
  for (const DbRead& read : reads) {
    std::string key = ReadKey(read.sql, read.params);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;  // the second runs on its own
    bool used_now = false;
    PgQuery query;
    try {
      query.text = WireToUtf8(Translate(read.sql, !read.params.empty(), &used_now, "$"));
    } catch (const std::exception&) {
      continue;  // the ordinary path reports it
    }
    // The stored key would not show which time the text carried, so such a read is left to run at
    // the moment it is asked.
    if (used_now) continue;
    for (const DbParam& p : read.params) query.values.push_back(PgValueText(p));
    queries.push_back(std::move(query));
    keys.push_back(std::move(key));
  }
  if (queries.empty()) return;
  // Made at first use and tied to the current connection handle, which is why NoteFailure and
  // Reconnect both discard it.
  if (!pipeline_) pipeline_ = std::make_unique<PgPipeline>(PgHandle(*session_));
  auto started = std::chrono::steady_clock::now();
  auto results = pipeline_->Run(queries);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  for (size_t i = 0; i < results.size(); ++i) {
    // Result i belongs to keys[i], so queries and keys must grow together above. A read without a
    // result is not stored; Run sends it again.
    if (!results[i]) continue;
    // The batch is timed as a whole and shared out evenly: four reads in 0.02 s count as 0.005 s
    // each.
    stats_.Record(took.count() / static_cast<double>(results.size()), false);
    read_ahead_.emplace(std::move(keys[i]), std::move(*results[i]));
  }
}

ResultSet Database::RunOdbc(const std::string& text, bool used_now, DbParams params, bool returns_rows,
                            long long* affected) {
  if (SeveralStatements(text)) throw DbError("only one statement may be run at a time");
  try {
    return odbc_->Run(text, !used_now, params, returns_rows, affected);
  } catch (const DbError& e) {
    NoteFailure(e.what());
    throw;
  }
}

ResultSet Database::RunSoci(const std::string& text, bool used_now, DbParams params,
                            bool returns_rows, long long* affected) {
  try {
    return soci_->Run(text, !used_now, params, returns_rows, affected);
  } catch (const std::exception& e) {
    NoteFailure(e.what());
    if (dynamic_cast<const DbError*>(&e)) throw;
    throw DbError(OneLine(e.what()));
  }
}

}  // namespace jade
