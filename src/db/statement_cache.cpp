// Statements kept prepared on a SOCI session and on SQLite's own handle, and their rows read.
#include "db/statement_cache.h"

// The Debian build of SOCI announces Boost support in its config header; we use none of
// it (it only adds templates) and do not need the Boost headers.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <climits>
#include <ctime>

#include "db/wire_text.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade {

namespace {

double DayNumberFromTm(const std::tm& tm) {
  return DayNumber(CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0});
}

DbValue ReadColumn(const soci::row& row, size_t i) {
  if (row.get_indicator(i) == soci::i_null) return std::monostate{};
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_string:
    case soci::dt_xml:
      return CachedWireText(row.get<std::string>(i));
    case soci::dt_double:
      return row.get<double>(i);
    case soci::dt_integer:
      return static_cast<long long>(row.get<int>(i));
    case soci::dt_long_long:
      return row.get<long long>(i);
    case soci::dt_unsigned_long_long: {
      auto v = row.get<unsigned long long>(i);
      return static_cast<long long>(v > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : v);
    }
    case soci::dt_date:
      return DayNumberFromTm(row.get<std::tm>(i));
    case soci::dt_blob:
      break;
  }
  return std::monostate{};
}

// The kinds of the bound values ("i", "d", "s" each), part of a prepared statement's key.
std::string ParamKinds(DbParams params) {
  std::string kinds;
  for (const DbParam& p : params) {
    const auto& v = p.Value();
    kinds += std::holds_alternative<long long>(v) ? 'i' : std::holds_alternative<double>(v) ? 'd' : 's';
  }
  return kinds;
}

}  // namespace

// A statement prepared once and run again with new values: its bound values live here,
// where the statement finds them at every run.
struct SociStatements::Prepared {
  std::unique_ptr<soci::statement> statement;
  std::vector<long long> ints;
  std::vector<double> doubles;
  std::vector<std::string> texts;
  soci::row row;
};

SociStatements::SociStatements(soci::session& session) : session_(session) {}

SociStatements::~SociStatements() = default;

void SociStatements::Clear() { prepared_.clear(); }

std::unique_ptr<SociStatements::Prepared> SociStatements::Prepare(const std::string& utf8_text,
                                                                  const std::string& kinds, bool returns_rows) {
  auto prepared = std::make_unique<Prepared>();
  prepared->statement = std::make_unique<soci::statement>(session_);
  soci::statement& st = *prepared->statement;
  // Sized once: the statement keeps the addresses of these values.
  prepared->ints.resize(kinds.size());
  prepared->doubles.resize(kinds.size());
  prepared->texts.resize(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == 'i') {
      st.exchange(soci::use(prepared->ints[i]));
    } else if (kinds[i] == 'd') {
      st.exchange(soci::use(prepared->doubles[i]));
    } else {
      st.exchange(soci::use(prepared->texts[i]));
    }
  }
  if (returns_rows) st.exchange(soci::into(prepared->row));
  st.alloc();
  st.prepare(utf8_text);
  st.define_and_bind();
  return prepared;
}

ResultSet SociStatements::Run(const std::string& text, bool keep, DbParams params, bool returns_rows,
                              long long* affected) {
  std::string key;
  try {
    std::string kinds = ParamKinds(params);
    std::unique_ptr<Prepared> one_off;
    Prepared* prepared = nullptr;
    if (!keep) {
      one_off = Prepare(text, kinds, returns_rows);
      prepared = one_off.get();
    } else {
      key = (returns_rows ? "Q" : "E") + kinds + "\n" + text;
      auto it = prepared_.find(key);
      if (it == prepared_.end()) {
        if (prepared_.size() >= kMaxPreparedStatements) prepared_.clear();
        it = prepared_.emplace(key, Prepare(text, kinds, returns_rows)).first;
      }
      prepared = it->second.get();
    }
    size_t i = 0;
    for (const DbParam& p : params) {
      const auto& v = p.Value();
      if (auto* n = std::get_if<long long>(&v)) {
        prepared->ints[i] = *n;
      } else if (auto* d = std::get_if<double>(&v)) {
        prepared->doubles[i] = *d;
      } else {
        prepared->texts[i] = WireToUtf8(std::get<std::string>(v));
      }
      ++i;
    }
    soci::statement& st = *prepared->statement;
    bool has_row = st.execute(true);
    if (!returns_rows) {
      if (affected) *affected = st.get_affected_rows();
      return ResultSet();
    }
    const soci::row& row = prepared->row;
    std::vector<std::string> names;
    std::vector<std::vector<DbValue>> rows;
    for (size_t c = 0; c < row.size(); ++c) names.push_back(row.get_properties(c).get_name());
    // Rows are read to the end, so that the statement holds no transaction open afterwards.
    while (has_row && st.got_data()) {
      std::vector<DbValue> values;
      values.reserve(row.size());
      for (size_t c = 0; c < row.size(); ++c) values.push_back(ReadColumn(row, c));
      rows.push_back(std::move(values));
      has_row = st.fetch();
    }
    return ResultSet(std::move(names), std::move(rows));
  } catch (const std::exception&) {
    if (!key.empty()) prepared_.erase(key);  // a failed statement is prepared afresh next time
    throw;
  }
}

ResultSet SqliteStatements::Run(const std::string& text, bool keep, DbParams params, long long* affected) {
  Statement one_off;
  Statement& statement = keep ? Kept(text) : (one_off = Prepare(text));
  sqlite_api::sqlite3_stmt* st = statement.handle;
  try {
    Bind(st, params);
    ResultSet result = Step(statement, affected);
    Release(text, st, keep, false);
    return result;
  } catch (...) {
    Release(text, st, keep, true);
    throw;
  }
}

void SqliteStatements::Fail() { throw DbError(OneLine(sqlite_api::sqlite3_errmsg(db_))); }

SqliteStatements::Statement SqliteStatements::Prepare(const std::string& text) {
  Statement statement;
  const char* tail = nullptr;
  if (sqlite_api::sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &statement.handle,
                                     &tail) != 0) {
    sqlite_api::sqlite3_finalize(statement.handle);
    Fail();
  }
  // SQLite would run the first statement of several and drop the rest unseen.
  sqlite_api::sqlite3_stmt* second = nullptr;
  if (sqlite_api::sqlite3_prepare_v2(db_, tail, -1, &second, nullptr) != 0 || second) {
    sqlite_api::sqlite3_finalize(second);
    sqlite_api::sqlite3_finalize(statement.handle);
    throw DbError("only one statement may be run at a time");
  }
  int columns = sqlite_api::sqlite3_column_count(statement.handle);
  for (int c = 0; c < columns; ++c) statement.names.emplace_back(sqlite_api::sqlite3_column_name(statement.handle, c));
  return statement;
}

SqliteStatements::Statement& SqliteStatements::Kept(const std::string& text) {
  auto it = statements_.find(text);
  if (it != statements_.end()) return it->second;
  if (statements_.size() >= kMaxPreparedStatements) Clear();
  return statements_.emplace(text, Prepare(text)).first->second;
}

void SqliteStatements::Bind(sqlite_api::sqlite3_stmt* st, DbParams params) {
  int i = 0;
  for (const DbParam& p : params) {
    ++i;
    const auto& v = p.Value();
    int rc;
    if (auto* n = std::get_if<long long>(&v)) {
      rc = sqlite_api::sqlite3_bind_int64(st, i, *n);
    } else if (auto* d = std::get_if<double>(&v)) {
      rc = sqlite_api::sqlite3_bind_double(st, i, *d);
    } else {
      std::string utf8 = WireToUtf8(std::get<std::string>(v));
      rc = sqlite_api::sqlite3_bind_text(st, i, utf8.data(), static_cast<int>(utf8.size()),
                                         reinterpret_cast<sqlite_api::sqlite3_destructor_type>(-1));  // copied
    }
    if (rc != 0) Fail();
  }
}

ResultSet SqliteStatements::Step(const Statement& statement, long long* affected) {
  sqlite_api::sqlite3_stmt* st = statement.handle;
  int columns = static_cast<int>(statement.names.size());
  std::vector<std::vector<DbValue>> rows;
  while (true) {
    int rc = sqlite_api::sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail();
    std::vector<DbValue> values;
    values.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) values.push_back(Column(st, c));
    rows.push_back(std::move(values));
  }
  if (affected) *affected = sqlite_api::sqlite3_changes(db_);
  return ResultSet(statement.names, std::move(rows));
}

DbValue SqliteStatements::Column(sqlite_api::sqlite3_stmt* st, int c) {
  switch (sqlite_api::sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER:
      return static_cast<long long>(sqlite_api::sqlite3_column_int64(st, c));
    case SQLITE_FLOAT:
      return sqlite_api::sqlite3_column_double(st, c);
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite_api::sqlite3_column_text(st, c));
      return CachedWireText(std::string_view(text, static_cast<size_t>(sqlite_api::sqlite3_column_bytes(st, c))));
    }
    default:
      return std::monostate{};
  }
}

// Reset at once, so that no statement holds a transaction open; a failed one is dropped.
void SqliteStatements::Release(const std::string& text, sqlite_api::sqlite3_stmt* st, bool keep, bool failed) {
  sqlite_api::sqlite3_reset(st);
  sqlite_api::sqlite3_clear_bindings(st);
  if (!keep) {
    sqlite_api::sqlite3_finalize(st);
  } else if (failed) {
    statements_.erase(text);
    sqlite_api::sqlite3_finalize(st);
  }
}

void SqliteStatements::Clear() {
  for (auto& [text, statement] : statements_) sqlite_api::sqlite3_finalize(statement.handle);
  statements_.clear();
}

}  // namespace jade
