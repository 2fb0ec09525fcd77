// The rows a query gives back, read in full, and the error of every database call.
//
//   for (auto rows = db.Query("select ID,C3 from Y"); !rows.Eof(); rows.Next()) Show(rows.Text("C3"));
//
// A column is found by name in any case (or by position from 0); NULL reads as "", 0 or 0.0.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jade {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using DbValue = std::variant<std::monostate, long long, double, std::string>;

// The rows of a query, read in full; a cursor walks them as the query pattern does.
class ResultSet {
 public:
  ResultSet() = default;
  ResultSet(std::vector<std::string> column_names, std::vector<std::vector<DbValue>> rows);

  bool Eof() const { return current_ >= rows_.size(); }
  void Next() { ++current_; }
  // Moves forward by n rows (paged lists skip (page - 1) x PageSize rows).
  void Skip(size_t n) { current_ += n; }
  size_t RowCount() const { return rows_.size(); }
  size_t ColumnCount() const { return names_.size(); }
  bool HasColumn(std::string_view name) const;
  const std::string& ColumnName(size_t position) const { return names_.at(position); }

  // Values of the current row by column name (any case) or position from 0.
  // NULL reads as "", 0 or 0.0; an absent column or row is a DbError.
  std::string Text(std::string_view column) const { return Text(Position(column)); }
  int32_t Int(std::string_view column) const { return Int(Position(column)); }
  int64_t Int64(std::string_view column) const { return Int64(Position(column)); }
  double Double(std::string_view column) const { return Double(Position(column)); }
  std::string Text(size_t position) const;
  // Text(column) appended to out, without a copy in between.
  void AppendText(std::string& out, std::string_view column) const;
  int32_t Int(size_t position) const;  // saturated to 32 bits
  int64_t Int64(size_t position) const;
  double Double(size_t position) const;

 private:
  size_t Position(std::string_view column) const;
  const DbValue& At(size_t position) const;

  std::vector<std::string> names_;  // lower case
  std::vector<std::vector<DbValue>> rows_;
  size_t current_ = 0;
  mutable uint16_t index_[128];  // positions by name hash, once indexed_
  mutable bool indexed_ = false;
};

}  // namespace jade
