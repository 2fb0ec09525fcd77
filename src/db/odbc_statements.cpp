/*
 * Runs SQL through the ODBC driver's own calls and hands back complete result sets. Run finds or
 * prepares a statement, Execute binds the values, runs it and reads each row, and Run then closes
 * the cursor so that the handle can serve again. Texts are UTF-8 on the driver's side and wire
 * text on the caller's, converted at binding and at reading. A failed call becomes a DbError
 * carrying the driver's messages, and a kept statement that failed is discarded.
 */
#include "db/odbc_statements.h"

#include <sql.h>
#include <sqlext.h>

#include <variant>
#include <vector>

#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade {

namespace {

// Success with info has to pass, since ReadText gets it for each part of a long text.
bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The driver's messages for a failed call, on one line.
std::string Diagnostics(SQLSMALLINT kind, SQLHANDLE handle) {
  std::string out;
  SQLCHAR state[6];
  SQLCHAR text[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // Diagnostic records are numbered from 1.
  for (SQLSMALLINT i = 1; SQLGetDiagRec(kind, handle, i, state, &native, text, sizeof text, &length) == SQL_SUCCESS;
       ++i) {
    if (!out.empty()) out += "; ";
    out += reinterpret_cast<const char*>(text);
  }
  return OneLine(out.empty() ? "the ODBC driver gave no reason" : out);
}

// SQL_NO_DATA counts as a failure here, so callers for whom it is a normal outcome test for it
// first.
void Check(SQLRETURN r, SQLHSTMT statement) {
  if (!Ok(r)) throw DbError(Diagnostics(SQL_HANDLE_STMT, statement));
}

// Fetches a text of any length in parts. With 4096 bytes of room, one of 10000 bytes arrives as
// 4095, 4095 and 1810, because each part gives up a byte to the closing zero.
DbValue ReadText(SQLHSTMT h, SQLUSMALLINT column) {
  std::string utf8;
  char part[4096];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN r = SQLGetData(h, column, SQL_C_CHAR, part, sizeof part, &indicator);
    if (r == SQL_NO_DATA) break;
    Check(r, h);
    if (indicator == SQL_NULL_DATA) return std::monostate{};
    // Truncated (more to come): the part holds all it can less the closing zero.
    bool more = r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= SQLLEN{sizeof part});
    // The indicator tells the length that was left before this call, so it is the size of the part
    // only when the rest fitted.
    utf8.append(part, more ? sizeof part - 1 : static_cast<size_t>(indicator));
    if (!more) break;
  }
  // Conversion waits for the whole text, because a part may end in the middle of a multi-byte
  // character.
  return IsAscii(utf8) ? utf8 : Utf8ToWire(utf8);
}

template <typename T>
DbValue ReadFixed(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT c_type) {
  T value{};
  SQLLEN indicator = 0;
  Check(SQLGetData(h, column, c_type, &value, sizeof value, &indicator), h);
  if (indicator == SQL_NULL_DATA) return std::monostate{};
  if constexpr (std::is_same_v<T, SQL_TIMESTAMP_STRUCT>) {
    // Dates and times turn into day numbers, the form that Now() has in statements too; fractions
    // of a second are dropped.
    return DayNumber(CivilTime{value.year, value.month, value.day, value.hour, value.minute, value.second, 0});
  } else {
    return value;
  }
}

DbValue ReadColumn(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT type) {
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return ReadFixed<long long>(h, column, SQL_C_SBIGINT);
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // Exact decimals are read as doubles as well, so digits beyond a double's precision are
      // lost.
      return ReadFixed<double>(h, column, SQL_C_DOUBLE);
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
      // A plain date is read as a timestamp too; the driver sets its time of day to zero.
      return ReadFixed<SQL_TIMESTAMP_STRUCT>(h, column, SQL_C_TYPE_TIMESTAMP);
    default:
      return ReadText(h, column);
  }
}

}  // namespace

// Owns one statement handle and frees it on destruction. The column names and types are filled by
// the first run that returns rows and reused by later ones.
struct OdbcStatements::Statement {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  std::vector<std::string> names;  // of the result's columns, once described
  std::vector<SQLSMALLINT> types;
  ~Statement() {
    if (handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  }
};

OdbcStatements::OdbcStatements(void* connection) : connection_(connection) {}

OdbcStatements::~OdbcStatements() { Clear(); }

// Has to happen while the connection is open, since disconnecting frees its statement handles and
// they would then be freed twice.
void OdbcStatements::Clear() { kept_.clear(); }

std::unique_ptr<OdbcStatements::Statement> OdbcStatements::Prepare(const std::string& text) {
  auto statement = std::make_unique<Statement>();
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(connection_), &statement->handle))) {
    // Keeps the destructor from freeing a handle that was never allocated. With no statement to
    // ask, the reason is read from the connection.
    statement->handle = SQL_NULL_HSTMT;
    throw DbError(Diagnostics(SQL_HANDLE_DBC, static_cast<SQLHDBC>(connection_)));
  }
  SQLCHAR* sql = reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data()));
  // If preparing fails, the message is fetched before the unwinding frees the handle.
  Check(SQLPrepare(statement->handle, sql, static_cast<SQLINTEGER>(text.size())), statement->handle);
  return statement;
}

ResultSet OdbcStatements::Run(const std::string& text, bool keep, DbParams params, bool returns_rows,
                              long long* affected) {
  std::unique_ptr<Statement> one_off;
  Statement* statement = nullptr;
  if (keep) {
    auto it = kept_.find(text);
    if (it == kept_.end()) {
      // A full store is emptied as a whole rather than entry by entry; this comes before the new
      // statement is added, so the pointer taken below stays valid.
      if (kept_.size() >= kMaxKept) Clear();
      it = kept_.emplace(text, Prepare(text)).first;
    }
    statement = it->second.get();
  } else {
    one_off = Prepare(text);
    statement = one_off.get();
  }
  try {
    ResultSet result = Execute(*statement, params, returns_rows, affected);
    // The rows have been read in full by now. Closing the cursor allows the next execution, and
    // resetting the parameters removes addresses that pointed into Execute's local vectors.
    SQLFreeStmt(statement->handle, SQL_CLOSE);
    SQLFreeStmt(statement->handle, SQL_RESET_PARAMS);
    return result;
  } catch (...) {
    SQLFreeStmt(statement->handle, SQL_CLOSE);
    SQLFreeStmt(statement->handle, SQL_RESET_PARAMS);
    // This destroys the statement and its handle, so it must follow the two calls that still use
    // them.
    if (keep) kept_.erase(text);  // prepared afresh next time
    throw;
  }
}

ResultSet OdbcStatements::Execute(Statement& statement, DbParams params, bool returns_rows, long long* affected) {
  SQLHSTMT h = statement.handle;
  // The bound values live here until the statement has run.
  std::vector<long long> ints(params.size());
  // The vectors get their full size at once: the driver holds the addresses of their elements
  // until SQLExecute, and growing would move them.
  std::vector<double> doubles(params.size());
  std::vector<std::string> texts(params.size());
  std::vector<SQLLEN> lengths(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const auto& v = params[i].Value();
    // ODBC counts parameters from 1.
    auto number = static_cast<SQLUSMALLINT>(i + 1);
    if (auto* n = std::get_if<long long>(&v)) {
      ints[i] = *n;
      Check(SQLBindParameter(h, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &ints[i], 0, nullptr), h);
    } else if (auto* d = std::get_if<double>(&v)) {
      doubles[i] = *d;
      Check(SQLBindParameter(h, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &doubles[i], 0, nullptr), h);
    } else {
      texts[i] = WireToUtf8(std::get<std::string>(v));
      lengths[i] = static_cast<SQLLEN>(texts[i].size());
      // An empty text declares a size of 1, as drivers may refuse a VARCHAR of size 0; its length
      // of 0 still makes it an empty text, not NULL.
      Check(SQLBindParameter(h, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, std::max<SQLULEN>(texts[i].size(), 1),
                             0, texts[i].data(), lengths[i], &lengths[i]),
            h);
    }
  }
  SQLRETURN r = SQLExecute(h);
  if (r != SQL_NO_DATA) Check(r, h);  // SQL_NO_DATA: a change that touched no row
  if (!returns_rows) {
    SQLLEN count = 0;
    // When the driver cannot give a count, the result is 0 rather than an error.
    if (affected) *affected = r == SQL_NO_DATA || !Ok(SQLRowCount(h, &count)) ? 0 : count;
    return ResultSet();
  }
  SQLSMALLINT columns = 0;
  Check(SQLNumResultCols(h, &columns), h);
  // Columns are described once per statement; a kept one skips this on later runs unless the
  // number of columns differs.
  if (statement.names.size() != static_cast<size_t>(columns)) {
    statement.names.clear();
    statement.types.clear();
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      SQLCHAR name[256];
      SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeCol(h, static_cast<SQLUSMALLINT>(c), name, sizeof name, &name_length, &type, &size, &digits,
                           &nullable),
            h);
      statement.names.emplace_back(reinterpret_cast<const char*>(name));
      statement.types.push_back(type);
    }
  }
  std::vector<std::vector<DbValue>> rows;
  for (;;) {
    SQLRETURN f = SQLFetch(h);
    if (f == SQL_NO_DATA) break;
    Check(f, h);
    std::vector<DbValue> row;
    row.reserve(statement.types.size());
    // Columns are read once each from left to right, the order that every ODBC driver supports for
    // SQLGetData.
    for (size_t c = 0; c < statement.types.size(); ++c) {
      row.push_back(ReadColumn(h, static_cast<SQLUSMALLINT>(c + 1), statement.types[c]));
    }
    rows.push_back(std::move(row));
  }
  // The names are copied, because a kept statement needs them again; the rows are moved.
  return ResultSet(statement.names, std::move(rows));
}

}  // namespace jade
