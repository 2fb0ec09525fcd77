// Creating a new game database: the schema of the engine, the sample world and one
// operator account (refuses a database that already has tables); bringing an older one's
// tables up to date.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace jade {

class Database;

struct InitDbResult {
  int operator_id = 0;
  std::string operator_password;  // as typed; stored only as a hash
};

class InitDbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names of the tables the database holds already (empty for a new database).
std::vector<std::string> ExistingTables(Database& db);

// A database made by an older version gets the tables of our schema it lacks (and their
// indexes); returns their names. A database without the characters' table (empty, or not
// the game's), or one reached through ODBC, is left alone.
std::vector<std::string> AddMissingTables(Database& db);

// operator_password empty: a random one is made and returned.
InitDbResult InitializeDatabase(Database& db, std::string operator_password);

// Splits an SQL file into statements: each ends with ";" at the end of a line;
// lines starting with "--" are comments.
std::vector<std::string> SplitSqlStatements(const std::string& sql);

}  // namespace jade
