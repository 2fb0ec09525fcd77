// Statements prepared once and kept by text and kinds of values, which spares the engine's
// parser and, on a server, a round trip per statement: on a SOCI session (PostgreSQL), and
// on SQLite's own handle without SOCI's row conversions (ODBC's are in odbc_statements.h).
// Texts go in and come out as wire text; a failed statement is prepared afresh next time.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/database.h"

namespace sqlite_api {
struct sqlite3;
struct sqlite3_stmt;
}  // namespace sqlite_api

namespace jade {

inline constexpr size_t kMaxPreparedStatements = 512;

class SociStatements {
 public:
  explicit SociStatements(soci::session& session);
  ~SociStatements();

  // Runs text (numbered placeholders); keep: prepared once and kept for the next run.
  ResultSet Run(const std::string& text, bool keep, DbParams params, bool returns_rows, long long* affected);
  // Forgets every kept statement (their names on the server die with the connection).
  void Clear();

 private:
  struct Prepared;
  std::unique_ptr<Prepared> Prepare(const std::string& utf8_text, const std::string& kinds, bool returns_rows);

  soci::session& session_;
  std::unordered_map<std::string, std::unique_ptr<Prepared>> prepared_;
};

class SqliteStatements {
 public:
  explicit SqliteStatements(sqlite_api::sqlite3* db) : db_(db) {}
  ~SqliteStatements() { Clear(); }
  SqliteStatements(const SqliteStatements&) = delete;
  SqliteStatements& operator=(const SqliteStatements&) = delete;

  // Runs text (numbered placeholders); keep: prepared once and kept for the next run.
  ResultSet Run(const std::string& text, bool keep, DbParams params, long long* affected);

 private:
  struct Statement {
    sqlite_api::sqlite3_stmt* handle = nullptr;
    std::vector<std::string> names;  // of the result's columns
  };

  [[noreturn]] void Fail();
  Statement Prepare(const std::string& text);
  Statement& Kept(const std::string& text);
  void Bind(sqlite_api::sqlite3_stmt* st, DbParams params);
  ResultSet Step(const Statement& statement, long long* affected);
  static DbValue Column(sqlite_api::sqlite3_stmt* st, int c);
  void Release(const std::string& text, sqlite_api::sqlite3_stmt* st, bool keep, bool failed);
  void Clear();

  sqlite_api::sqlite3* db_;
  std::unordered_map<std::string, Statement> statements_;
};

}  // namespace jade
