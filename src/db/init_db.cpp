/*
 * Fills an empty database, or adds absent tables to an existing one, by cutting the embedded SQL
 * texts into statements and running them one by one. Both paths first turn away a source whose
 * dialect is neither SQLite nor PostgreSQL, then look at the tables already there. Initialization
 * does all its writing in one transaction, in the order schema, world, id sequences, operator
 * account. The other path instead picks statements by the table each one concerns.
 */
#include "db/init_db.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "db/database.h"
#include "db/embedded_sql.h"
#include "platform/password_hash.h"

namespace jade {

namespace {

// The tables whose id sequences are moved past the loaded rows on PostgreSQL.
const char* const kGameTables[] = {"Y", "W", "F", "P", "N", "Z", "B", "A", "C"};

std::string Lower(std::string text) {
  // Taking the character as unsigned matters: std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return text;
}

// The table a schema statement makes or indexes: "CREATE TABLE t (", "CREATE INDEX i ON t (".
std::string TableOf(const std::string& statement) {
  std::istringstream words(statement);
  std::string create, kind, name, on, table;
  // Words end at white space only, so the schema must keep a space between a table's name and its
  // "(". A statement of another form yields "" and AddMissingTables passes over it.
  words >> create >> kind >> name;
  if (Lower(kind) == "table") return Lower(name);
  if (Lower(kind) == "index" && words >> on >> table && Lower(on) == "on") return Lower(table);
  return "";
}

const char* SchemaOf(const Database& db) {
  // Everything but SQLite gets the PostgreSQL text, so callers must have dealt with kOdbc before.
  return db.Dialect() == DbEngine::kSqlite ? kSql_schema_sqlite : kSql_schema_postgresql;
}

}  // namespace

std::vector<std::string> SplitSqlStatements(const std::string& sql) {
  std::vector<std::string> statements;
  std::string current;
  size_t start = 0;
  while (start < sql.size()) {
    size_t end = sql.find('\n', start);
    if (end == std::string::npos) end = sql.size();
    std::string line = sql.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    // Blank and comment lines vanish even in the middle of a statement; a comment behind code on
    // the same line stays in the text.
    if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
    if (!current.empty()) current += "\n";
    current += line;
    // A semicolon inside a line does not split, so "a; b;" on one line comes out as the single
    // statement "a; b".
    if (line.back() == ';') {
      current.pop_back();
      statements.push_back(current);
      current.clear();
    }
  }
  // A last statement without its semicolon still counts.
  if (current.find_first_not_of(" \t\n") != std::string::npos) statements.push_back(current);
  return statements;
}

std::vector<std::string> ExistingTables(Database& db) {
  ResultSet rows = db.Dialect() == DbEngine::kSqlite
                       ? db.Query("select name from sqlite_master where type='table' and name not like 'sqlite%'")
                       : db.Query("select table_name from information_schema.tables where table_schema=current_schema()");
  std::vector<std::string> names;
  for (; !rows.Eof(); rows.Next()) names.push_back(rows.Text(size_t{0}));
  return names;
}

std::vector<std::string> AddMissingTables(Database& db) {
  if (db.Dialect() == DbEngine::kOdbc) return {};
  std::vector<std::string> existing;
  // PostgreSQL folds unquoted names to lower case and SQLite keeps them as written, so both sides
  // of the comparison are lowered.
  for (const auto& name : ExistingTables(db)) existing.push_back(Lower(name));
  // Only a game database: one with its characters' table.
  if (std::find(existing.begin(), existing.end(), "y") == existing.end()) return {};
  std::vector<std::string> added;
  for (const auto& statement : SplitSqlStatements(SchemaOf(db))) {
    std::string table = TableOf(statement);
    // Compares with the tables found at the start, not with those just added: the index of a new
    // table still runs, while that of a table already present is skipped.
    if (table.empty() || std::find(existing.begin(), existing.end(), table) != existing.end()) continue;
    db.Execute(statement);
    // A table and its indexes share one name here, so it is reported once.
    if (std::find(added.begin(), added.end(), table) == added.end()) added.push_back(table);
  }
  return added;
}

InitDbResult InitializeDatabase(Database& db, std::string operator_password) {
  if (db.Dialect() == DbEngine::kOdbc) {
    throw InitDbError("init-db creates SQLite and PostgreSQL databases, also behind ODBC; the data source " +
                      db.Describe() + " is neither, so create its tables with its own tools from "
                      "src/db/schema-postgresql.sql");
  }
  auto existing = ExistingTables(db);
  if (!existing.empty()) {
    std::string list;
    for (const auto& name : existing) list += (list.empty() ? "" : ", ") + name;
    throw InitDbError("the database " + db.Describe() + " already has tables (" + list +
                      "); init-db only fills an empty database and has changed nothing");
  }
  DbTransaction transaction(db);  // all or nothing
  for (const auto& statement : SplitSqlStatements(SchemaOf(db))) db.Execute(statement);
  for (const auto& statement : SplitSqlStatements(kSql_world)) db.Execute(statement);
  if (db.Dialect() == DbEngine::kPostgresql) {
    // Rows were loaded with their own IDs; new rows must number on from the highest.
    for (const char* table : kGameTables) {
      // With false as the last argument the next id is exactly the given number: a highest ID of
      // 41 gives 42, an empty table gives 1. It goes through Query because a select returns a row.
      db.Query(std::string("select setval(pg_get_serial_sequence('") + table + "','id'), " +
               "coalesce((select max(ID) from " + table + "),0)+1, false)");
    }
  }
  // Only the hash is stored, so the returned result is the one place where the caller can learn a
  // random password.
  if (operator_password.empty()) operator_password = RandomPassword(12);
  db.Execute("insert into A(ID,C2,C3) values(1,?,'')", {HashPassword(operator_password, PasswordHashCost{})});
  if (db.Dialect() == DbEngine::kPostgresql) {
    // The explicit ID 1 above did not advance the sequence, which must therefore be set to 2 by
    // hand or a later insert could draw 1 again.
    db.Query("select setval(pg_get_serial_sequence('a','id'), 2, false)");
  }
  transaction.Commit();
  return InitDbResult{1, operator_password};
}

}  // namespace jade
