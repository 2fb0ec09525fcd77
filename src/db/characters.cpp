#include "db/characters.h"

namespace jade {

ResultSet Characters::Read(int id, std::initializer_list<std::string_view> columns) {
  std::string sql = "select ";
  for (std::string_view c : columns) {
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

bool Characters::Debit(int id, const char* number_column, long long amount) {
  std::string c = number_column;
  return db_.Execute("update Y set " + c + "=" + c + "-? where ID=? and " + c + ">=?", {amount, id, amount}) == 1;
}

void Characters::Credit(int id, const char* number_column, long long amount) {
  std::string c = number_column;
  db_.Execute("update Y set " + c + "=" + c + "+? where ID=?", {amount, id});
}

void Characters::Set(int id, const char* column, const DbParam& value) {
  DbParam values[] = {value, DbParam(id)};
  db_.Execute("update Y set " + std::string(column) + "=? where ID=?", values);
}

}  // namespace jade
