// The operators' own SQL connection: the SQL page's statements and the character queries
// with an operator's condition run here, never on the game's connection. It is a second
// connection (the game's file on SQLite, under the guard of operator_guard.h; AdminSqlDSN,
// a role without rights on admin_audit, elsewhere) on a thread of its own, so that a long
// statement never stalls the rooms; one statement at a time, each stopped after
// AdminStatementSeconds. The answer is built back on the loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/database.h"

namespace jade {

class Game;
class Worker;

class OperatorSql {
 public:
  explicit OperatorSql(Game& game);
  ~OperatorSql();
  OperatorSql(const OperatorSql&) = delete;
  OperatorSql& operator=(const OperatorSql&) = delete;

  struct Outcome {
    std::string error;  // the database's message as wire text; "" = done
    bool timed_out = false;
    bool refused = false;  // the guard or the role refused the statement
  };

  // Why operators' SQL cannot run on this site (a text for the page); "" when it can.
  std::string Refusal() const;

  // Runs work on the operators' connection off the loop, then then on the loop. False when
  // the statements already waiting fill the queue.
  bool Run(std::function<void(Database&)> work, std::function<void(const Outcome&)> then);

 private:
  Game& game_;
  std::unique_ptr<Database> db_;  // touched by the worker's thread only
  std::string db_dsn_;            // the DSN db_ was opened with, the same
  std::unique_ptr<Worker> worker_;  // declared last: its thread stops before db_ closes
};

// What the page says of a statement stopped at the time limit.
std::string TimeLimitText(int seconds);

}  // namespace jade
