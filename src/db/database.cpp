#include "db/database.h"

// The Debian build of SOCI announces Boost support in its config header; we use none of
// it (it only adds templates) and do not need the Boost headers.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/odbc/soci-odbc.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWithWordAt(std::string_view s, size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
  }
  size_t end = i + word.size();
  return end == s.size() || !(std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_');
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Turns "select top N rest" into "select rest LIMIT N"; other texts are returned as they are.
std::string TranslateTop(const std::string& sql) {
  size_t i = sql.find_first_not_of(" \t\r\n");
  if (i == std::string::npos || !StartsWithWordAt(sql, i, "select")) return sql;
  size_t j = sql.find_first_not_of(" \t\r\n", i + 6);
  if (j == std::string::npos || !StartsWithWordAt(sql, j, "top")) return sql;
  size_t k = sql.find_first_not_of(" \t\r\n", j + 3);
  size_t digits_end = k;
  while (digits_end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[digits_end]))) ++digits_end;
  if (k == std::string::npos || digits_end == k) return sql;
  std::string count = sql.substr(k, digits_end - k);
  std::string rest = sql.substr(digits_end);
  size_t end = rest.find_last_not_of(" \t\r\n;");
  rest = end == std::string::npos ? "" : rest.substr(0, end + 1);
  return sql.substr(0, i + 6) + rest + " LIMIT " + count;
}

int64_t SaturatedFromDouble(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}

double DayNumberFromTm(const std::tm& tm) {
  return DayNumber(CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0});
}

// Short texts recur (state words, "无", names): their conversions are kept.
std::string CachedWireText(const std::string& utf8) {
  if (IsAscii(utf8) || utf8.size() > 32) return Utf8ToWire(utf8);
  static std::unordered_map<std::string, std::string> cache;  // the loop thread only
  auto it = cache.find(utf8);
  if (it != cache.end()) return it->second;
  if (cache.size() >= 8192) cache.clear();
  return cache.emplace(utf8, Utf8ToWire(utf8)).first->second;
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

// Driver messages may run over several lines; ours are one line each.
std::string OneLine(std::string text) {
  std::string out;
  bool pending_break = false;
  for (char c : text) {
    if (c == '\t') c = ' ';
    if (c == '\r' || c == '\n') {
      pending_break = !out.empty();
      continue;
    }
    if (pending_break) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += "; ";
      pending_break = false;
    }
    out += c;
  }
  return out;
}

std::string SqliteParameters(const std::string& parameters) {
  // A bare file name is accepted as well as "db=file".
  return parameters.find('=') == std::string::npos ? "db=" + parameters : parameters;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ResultSet

namespace {

// name is lower case already.
bool SameName(const std::string& name, std::string_view column) {
  if (name.size() != column.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != std::tolower(static_cast<unsigned char>(column[i]))) return false;
  }
  return true;
}

}  // namespace

ResultSet::ResultSet(std::vector<std::string> column_names, std::vector<std::vector<DbValue>> rows)
    : rows_(std::move(rows)) {
  for (auto& name : column_names) names_.push_back(Lower(name));
}

bool ResultSet::HasColumn(std::string_view name) const {
  for (auto& n : names_) {
    if (SameName(n, name)) return true;
  }
  return false;
}


size_t ResultSet::Position(std::string_view column) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (SameName(names_[i], column)) return i;
  }
  throw DbError("no column " + std::string(column) + " in the result");
}

const DbValue& ResultSet::At(size_t position) const {
  if (current_ >= rows_.size()) throw DbError("read past the last row of a result");
  if (position >= rows_[current_].size()) throw DbError("no such column position in the result");
  return rows_[current_][position];
}

std::string ResultSet::Text(size_t position) const {
  const DbValue& v = At(position);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    if (*d == std::floor(*d) && std::fabs(*d) < 1e15) return std::to_string(static_cast<long long>(*d));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  return "";
}

int64_t ResultSet::Int64(size_t position) const {
  const DbValue& v = At(position);
  if (auto* i = std::get_if<long long>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return SaturatedFromDouble(*d);
  if (auto* s = std::get_if<std::string>(&v)) {
    long long value = 0;
    auto [ptr, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
    if (ec == std::errc() && ptr == s->data() + s->size()) return value;
    return SaturatedFromDouble(std::strtod(s->c_str(), nullptr));
  }
  return 0;
}

int32_t ResultSet::Int(size_t position) const {
  int64_t v = Int64(position);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double ResultSet::Double(size_t position) const {
  const DbValue& v = At(position);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<long long>(&v)) return static_cast<double>(*i);
  if (auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
  return 0.0;
}

// ---------------------------------------------------------------------------------------
// Database

std::string DescribeDataSource(const DbConnectInfo& info) {
  std::string out;
  size_t i = 0;
  const std::string& s = info.dsn;
  while (i < s.size()) {
    size_t end = s.find_first_of(" ;", i);
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(i, end - i);
    std::string lower = Lower(part);
    if (lower.rfind("password=", 0) != 0 && lower.rfind("pwd=", 0) != 0) {
      out += part;
      if (end < s.size()) out += s[end];
    }
    i = end + 1;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

Database::Database(const Clock& clock, DbEngine engine, std::string description)
    : clock_(clock), engine_(engine), description_(std::move(description)) {}

Database::~Database() = default;

std::unique_ptr<Database> Database::Connect(const DbConnectInfo& info, const Clock& clock) {
  std::string backend = "odbc";
  std::string parameters;
  size_t scheme = info.dsn.find("://");
  if (scheme != std::string::npos) {
    backend = Lower(info.dsn.substr(0, scheme));
    parameters = info.dsn.substr(scheme + 3);
  } else {
    parameters = "DSN=" + info.dsn + ";UID=" + info.uid + ";PWD=" + info.pwd;
  }
  std::string description = DescribeDataSource(info);
  DbEngine engine;
  const soci::backend_factory* factory;
  if (backend == "sqlite3" || backend == "sqlite") {
    engine = DbEngine::kSqlite;
    factory = &soci::sqlite3;
    parameters = SqliteParameters(parameters);
  } else if (backend == "postgresql" || backend == "postgres") {
    engine = DbEngine::kPostgresql;
    factory = &soci::postgresql;
  } else if (backend == "odbc") {
    engine = DbEngine::kOdbc;
    factory = &soci::odbc;
  } else {
    throw DbError("unknown database kind \"" + backend + "\" in DSN " + description +
                  " (use sqlite3://, postgresql:// or an ODBC data source name)");
  }

  std::unique_ptr<Database> db(new Database(clock, engine, description));
  try {
    db->session_ = std::make_unique<soci::session>(*factory, parameters);
    if (engine == DbEngine::kSqlite) {
      std::string sync = Lower(info.sqlite_synchronous) == "normal" ? "NORMAL" : "FULL";
      db->Execute("PRAGMA busy_timeout=1000");
      db->Query("PRAGMA journal_mode=WAL");
      db->Execute("PRAGMA synchronous=" + sync);
    } else if (engine == DbEngine::kPostgresql) {
      db->Execute("SET client_encoding TO 'UTF8'");
    }
  } catch (const std::exception& e) {
    throw DbError("cannot connect to the database " + description + ": " + OneLine(e.what()));
  }
  return db;
}

std::string Database::Translate(std::string_view sql, bool has_params, bool* used_now) const {
  if (used_now) *used_now = false;
  std::string text = TranslateTop(std::string(sql));
  std::string out;
  out.reserve(text.size() + 16);
  int placeholder = 0;
  bool in_quote = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      in_quote = !in_quote;  // a doubled quote toggles twice and stays inside
      out += c;
      continue;
    }
    if (in_quote) {
      out += c;
      continue;
    }
    if (has_params && c == '?') {
      out += ":p" + std::to_string(++placeholder);
      continue;
    }
    if ((c == 'n' || c == 'N') && (i == 0 || !IsWordChar(text[i - 1])) && StartsWithWordAt(text, i, "now")) {
      size_t j = text.find_first_not_of(" \t", i + 3);
      if (j != std::string::npos && text[j] == '(') {
        size_t k = text.find_first_not_of(" \t", j + 1);
        if (k != std::string::npos && text[k] == ')') {
          char buf[48];
          std::snprintf(buf, sizeof buf, "(%.17g)", clock_.NowDayNumber());  // exact: compares equal to now
          out += buf;
          if (used_now) *used_now = true;
          i = k;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}

ResultSet Database::Query(std::string_view sql, std::initializer_list<DbParam> params) {
  return Run(sql, params, true, nullptr);
}

long long Database::Execute(std::string_view sql, std::initializer_list<DbParam> params) {
  long long affected = 0;
  Run(sql, params, false, &affected);
  return affected;
}

// A statement prepared once and run again with new values: its bound values live here,
// where the statement finds them at every run.
struct Database::Prepared {
  std::unique_ptr<soci::statement> statement;
  std::vector<long long> ints;
  std::vector<double> doubles;
  std::vector<std::string> texts;
  soci::row row;
};

namespace {

// The kinds of the bound values ("i", "d", "s" each), part of a prepared statement's key.
std::string ParamKinds(std::initializer_list<DbParam> params) {
  std::string kinds;
  for (const DbParam& p : params) {
    const auto& v = p.Value();
    kinds += std::holds_alternative<long long>(v) ? 'i' : std::holds_alternative<double>(v) ? 'd' : 's';
  }
  return kinds;
}

}  // namespace

std::unique_ptr<Database::Prepared> Database::Prepare(const std::string& utf8_text, const std::string& kinds,
                                                      bool returns_rows) {
  auto prepared = std::make_unique<Prepared>();
  prepared->statement = std::make_unique<soci::statement>(*session_);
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

ResultSet Database::Run(std::string_view sql, std::initializer_list<DbParam> params, bool returns_rows,
                        long long* affected) {
  std::string key;
  try {
    bool used_now = false;
    std::string text = WireToUtf8(Translate(sql, params.size() > 0, &used_now));
    std::string kinds = ParamKinds(params);
    // A statement that carries the time of day is never the same twice: it is not kept.
    std::unique_ptr<Prepared> one_off;
    Prepared* prepared = nullptr;
    if (used_now) {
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
  } catch (const std::exception& e) {
    if (!key.empty()) prepared_.erase(key);  // a failed statement is prepared afresh next time
    if (dynamic_cast<const DbError*>(&e)) throw;
    throw DbError(OneLine(e.what()));
  }
}

}  // namespace jade
