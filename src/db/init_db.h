// Creating a new game database: the schema of the engine, the sample world and one
// operator account. Refuses a database that already has tables.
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

// operator_password empty: a random one is made and returned.
InitDbResult InitializeDatabase(Database& db, std::string operator_password);

// Splits an SQL file into statements: each ends with ";" at the end of a line;
// lines starting with "--" are comments.
std::vector<std::string> SplitSqlStatements(const std::string& sql);

}  // namespace jade
