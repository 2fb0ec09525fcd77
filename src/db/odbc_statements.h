// Statements on an ODBC connection, run through the driver's own calls: values bound as
// the statement runs, each column read whole with SQLGetData (a text of any length, and
// no buffer sized for the longest text a column could hold), statements prepared once.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "db/database.h"

namespace jade {

class OdbcStatements {
 public:
  explicit OdbcStatements(void* connection);  // the connection's SQLHDBC
  ~OdbcStatements();
  OdbcStatements(const OdbcStatements&) = delete;
  OdbcStatements& operator=(const OdbcStatements&) = delete;

  // Runs text ("?" for each value); keep: prepared once and kept for the next run of the
  // same text. Texts go in and come out as wire text.
  ResultSet Run(const std::string& text, bool keep, DbParams params, bool returns_rows, long long* affected);
  // Forgets every kept statement (before the connection goes or is made again).
  void Clear();

 private:
  struct Statement;
  std::unique_ptr<Statement> Prepare(const std::string& text);
  ResultSet Execute(Statement& statement, DbParams params, bool returns_rows, long long* affected);

  static constexpr size_t kMaxKept = 512;
  void* connection_;
  std::unordered_map<std::string, std::unique_ptr<Statement>> kept_;
};

}  // namespace jade
