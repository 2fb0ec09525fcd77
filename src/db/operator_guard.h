// The fence around operators' free SQL on a connection of its own: the statement time
// limit, and on SQLite an authorizer that keeps the statement away from the audit log, the
// schema's triggers and views, other files and the functions that reach them. On
// PostgreSQL the connection's role does the fencing (it has no rights on the audit log);
// only the time limit is set here.
#pragma once

#include <chrono>
#include <string_view>

namespace sqlite_api {
struct sqlite3;
}

namespace jade {

class OperatorGuard {
 public:
  // Installs the authorizer and the progress handler on db.
  explicit OperatorGuard(sqlite_api::sqlite3* db);
  ~OperatorGuard();
  OperatorGuard(const OperatorGuard&) = delete;
  OperatorGuard& operator=(const OperatorGuard&) = delete;

  void SetLimit(std::chrono::milliseconds limit) { limit_ = limit; }
  // Starts the clock of the next statement.
  void Arm() { deadline_ = std::chrono::steady_clock::now() + limit_; }
  bool PastDeadline() const { return std::chrono::steady_clock::now() > deadline_; }

 private:
  sqlite_api::sqlite3* db_;
  std::chrono::milliseconds limit_{10000};
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

// Whether the engine's error says that the statement was stopped at the time limit.
bool IsTimeLimitError(std::string_view message);

// Whether the engine's error says that the authorizer or the role refused the statement.
bool IsRefusalError(std::string_view message);

}  // namespace jade
