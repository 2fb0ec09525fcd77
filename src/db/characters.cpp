/*
 * Builds the SQL that reads and changes rows of table Y. Characters hands out a CharacterChange,
 * whose chained calls gather assignments and conditions; nothing reaches the database until Run
 * sends them as one update. Values travel as bound parameters, but column names and SQL fragments
 * are pasted in as text and so must come from code, not from user input.
 */
#include "db/characters.h"

namespace jade {

ResultSet Characters::Read(int id, std::initializer_list<std::string_view> columns) {
  std::string sql = "select ";
  for (std::string_view c : columns) {
    // "select " is 7 characters long, so anything longer already holds a column and needs a comma.
    if (sql.size() > 7) sql += ',';
    sql += c;
  }
  return db_.Query(sql + " from Y where ID=? LIMIT 1", {id});
}

ResultSet Characters::ReadAll(int id) { return db_.Query("select * from Y where ID=? LIMIT 1", {id}); }

int Characters::FindByName(std::string_view name) {
  auto row = db_.Query("select ID from Y where C3=? LIMIT 1", {name});
  return row.Eof() ? 0 : row.Int("ID");
}

CharacterChange::CharacterChange(Database& db, std::string condition, std::vector<DbParam> params)
    : db_(db), conditions_(std::move(condition)), condition_params_(std::move(params)) {}

// The change carries its own range test: 2147483000 plus 1000 would pass the limit, so no row
// matches and Run reports 0.
CharacterChange& CharacterChange::Add(const char* column, int64_t amount) {
  std::string c = column;
  SetSql(c + "=" + c + "+?", {static_cast<long long>(amount)});
  // Summed as a 64-bit number: a server's 32-bit sum would fail instead of being compared.
  return Where("CAST(" + c + " AS BIGINT)+? between -2147483648 and 2147483647", {static_cast<long long>(amount)});
}

// Test and subtraction share one statement, so no other change can slip between them. Taking 80
// from 50 matches no row. The range test covers a negative amount too, which raises the column.
CharacterChange& CharacterChange::Take(const char* column, int64_t amount) {
  std::string c = column;
  SetSql(c + "=" + c + "-?", {static_cast<long long>(amount)});
  return Where(c + ">=? and CAST(" + c + " AS BIGINT)-? between -2147483648 and 2147483647",
               {static_cast<long long>(amount), static_cast<long long>(amount)});
}

CharacterChange& CharacterChange::Set(const char* column, const DbParam& value) {
  if (!assignments_.empty()) assignments_ += ',';
  assignments_ += column;
  assignments_ += "=?";
  assignment_params_.push_back(value);
  return *this;
}

CharacterChange& CharacterChange::Set(std::initializer_list<std::pair<const char*, DbParam>> values) {
  for (const auto& [column, value] : values) Set(column, value);
  return *this;
}

// The comma is put in front unconditionally: "a" becomes "a,b", and an empty list becomes ",b".
CharacterChange& CharacterChange::Append(const char* list_column, std::string_view item) {
  std::string c = list_column;
  return SetSql(c + "=" + c + "||?", {"," + std::string(item)});
}

CharacterChange& CharacterChange::SetSql(std::string_view assignment, std::initializer_list<DbParam> params) {
  if (!assignments_.empty()) assignments_ += ',';
  assignments_ += assignment;
  assignment_params_.insert(assignment_params_.end(), params.begin(), params.end());
  return *this;
}

// Conditions are joined without parentheses, so one that contains "or" must bring its own;
// otherwise it would reach past the ID test to other rows.
CharacterChange& CharacterChange::Where(std::string_view condition, std::initializer_list<DbParam> params) {
  conditions_ += conditions_.empty() ? "" : " and ";
  conditions_ += condition;
  condition_params_.insert(condition_params_.end(), params.begin(), params.end());
  return *this;
}

long long CharacterChange::Run() {
  if (assignments_.empty()) return 0;
  std::vector<DbParam> params = assignment_params_;
  // Parameters must follow the order of the marks in the text, assignments first.
  // Change(7).Add("N1", 5) binds 5 for the sum, 7 for the ID and 5 again for the range test.
  params.insert(params.end(), condition_params_.begin(), condition_params_.end());
  std::string sql = "update Y set " + assignments_;
  // With no condition at all, the update covers every row of Y.
  if (!conditions_.empty()) sql += " where " + conditions_;
  return db_.Execute(sql, params);
}

CharacterChange Characters::Change(int id) { return CharacterChange(db_, "ID=?", {DbParam(id)}); }

CharacterChange Characters::ChangeWhere(std::string_view condition, std::initializer_list<DbParam> params) {
  return CharacterChange(db_, std::string(condition), std::vector<DbParam>(params));
}

CharacterChange Characters::ChangeWhere(std::string_view condition, std::vector<DbParam> params) {
  return CharacterChange(db_, std::string(condition), std::move(params));
}

void Characters::Insert(std::string_view columns, std::string_view sql_values, std::initializer_list<DbParam> params) {
  db_.Execute("insert into Y(" + std::string(columns) + ") values(" + std::string(sql_values) + ")", params);
}

bool Characters::Debit(int id, const char* number_column, long long amount) {
  // False means either that no such character exists or that the column holds less than amount;
  // the row is then unchanged.
  return Change(id).Take(number_column, amount).Run() == 1;
}

bool Characters::Credit(int id, const char* number_column, long long amount) {
  return Change(id).Add(number_column, amount).Run() == 1;
}

void Characters::Set(int id, const char* column, const DbParam& value) { Change(id).Set(column, value).Run(); }

}  // namespace jade
