/*
 * Runs SQL with bound values on SQLite, PostgreSQL or an ODBC source and returns the rows decoded
 * into memory. Query and Execute both pass through Run, which first looks for a result read ahead,
 * then translates the text, turns it into UTF-8 and hands it to the SQLite, ODBC or SOCI path.
 * Statements are kept prepared for reuse unless their text carries the current time. On the ODBC
 * and SOCI paths NoteFailure marks a lost connection, and the next Run or Begin calls Reconnect
 * before it does anything else with the session. Connect must set up the engine's statement object
 * before AfterConnect, which itself runs statements.
 */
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

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "db/odbc_statements.h"
#include "db/pg_pipeline.h"
#include "db/wire_text.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Word must be given in lower case, since just the text's side is lowered, and i must not exceed
// s.size(), or the unsigned subtraction wraps. The character after the match is checked too:
// "select" matches in "select *" and "SELECT(" but not in "selected" or "select_x".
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
  // When nothing follows "top", k is npos; the digit loop then ends at once, as npos is not below
  // the size, and this test returns the text before k is used as an offset.
  if (k == std::string::npos || digits_end == k) return sql;
  std::string count = sql.substr(k, digits_end - k);
  std::string rest = sql.substr(digits_end);
  // A closing semicolon has to go, because LIMIT is added behind the rest: "select top 5 ID from
  // Y;" becomes "select ID from Y LIMIT 5".
  size_t end = rest.find_last_not_of(" \t\r\n;");
  rest = end == std::string::npos ? "" : rest.substr(0, end + 1);
  return sql.substr(0, i + 6) + rest + " LIMIT " + count;
}

// Converting a double outside the 64-bit range is undefined in C++, so values near the limits
// (about 9.22e18) are clamped before the cast. NaN gives 0, and a fraction is cut towards zero:
// -2.7 gives -2.
int64_t SaturatedFromDouble(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// std::tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024. It holds
// nothing finer than a second, hence the last 0.
double DayNumberFromTm(const std::tm& tm) {
  return DayNumber(CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0});
}

// With is_transparent here and std::equal_to<> in the map, a string_view can be looked up without
// building a std::string first.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

DbValue ReadColumn(const soci::row& row, size_t i) {
  // Null is tested first because SOCI's get throws on a null column. The empty value returned here
  // reads as "" through Text and as 0 through the number readers.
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
      // An unsigned value above LLONG_MAX stays at that maximum; a plain cast would turn it
      // negative.
      return static_cast<long long>(v > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : v);
    }
    case soci::dt_date:
      return DayNumberFromTm(row.get<std::tm>(i));
    case soci::dt_blob:
      break;
  }
  return std::monostate{};
}

// The SQLite handle of a SOCI session. The library does not export the type information of
// its backend class, which the sanitizers' dynamic type check would need.
__attribute__((no_sanitize("vptr"))) sqlite_api::sqlite3* SqliteHandle(soci::session& session) {
  return static_cast<soci::sqlite3_session_backend*>(session.get_backend())->conn_;
}

__attribute__((no_sanitize("vptr"))) PGconn* PgHandle(soci::session& session) {
  return static_cast<soci::postgresql_session_backend*>(session.get_backend())->conn_;
}

__attribute__((no_sanitize("vptr"))) void* OdbcHandle(soci::session& session) {
  return static_cast<soci::odbc_session_backend*>(session.get_backend())->hdbc_;
}

std::string ExactText(double d) {
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;  // the shortest form that reads back the same
  return std::string(buf, end);
}

// A query and its values as one key, the kind of each value included.
std::string ReadKey(std::string_view sql, DbParams params) {
  std::string key(sql);
  for (const DbParam& p : params) {
    const auto& v = p.Value();
    key += '\x1f';
    if (auto* n = std::get_if<long long>(&v)) {
      key += 'i' + std::to_string(*n);
    } else if (auto* d = std::get_if<double>(&v)) {
      key += 'd' + ExactText(*d);
    } else {
      key += 's' + std::get<std::string>(v);
    }
  }
  return key;
}

// Opening brackets are skipped, so "(select ..." counts. A text that begins otherwise, "with"
// included, counts as a possible write, and Run then drops what was read ahead.
bool IsSelect(std::string_view sql) {
  size_t start = sql.find_first_not_of(" \t\r\n(");
  return start != std::string_view::npos && StartsWithWordAt(sql, start, "select");
}

// A value in the text form the server parses for any parameter type.
std::string PgValueText(const DbParam& p) {
  const auto& v = p.Value();
  if (auto* n = std::get_if<long long>(&v)) return std::to_string(*n);
  if (auto* d = std::get_if<double>(&v)) return ExactText(*d);
  return WireToUtf8(std::get<std::string>(v));
}

// True when a statement separator outside quotes is followed by more SQL. Direct engines
// refuse such a text whole; ODBC drivers may run its parts one after the other.
bool SeveralStatements(std::string_view sql) {
  bool in_quote = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == '\'') in_quote = !in_quote;
    if (in_quote || sql[i] != ';') continue;
    // Blanks and further semicolons do not count as SQL: "select 1; " gives false, "select 1;
    // select 2" gives true. A doubled quote flips in_quote twice and so leaves it unchanged.
    if (sql.find_first_not_of(" \t\r\n;", i) != std::string_view::npos) return true;
  }
  return false;
}

// The database behind an ODBC data source, as its driver names it.
__attribute__((no_sanitize("vptr"))) DbEngine OdbcDialect(soci::session& session) {
  switch (static_cast<soci::odbc_session_backend*>(session.get_backend())->get_database_product()) {
    case soci::odbc_session_backend::prod_sqlite:
      return DbEngine::kSqlite;
    case soci::odbc_session_backend::prod_postgresql:
      return DbEngine::kPostgresql;
    default:
      return DbEngine::kOdbc;
  }
}

std::string SqliteParameters(const std::string& parameters) {
  // A bare file name is accepted as well as "db=file".
  return parameters.find('=') == std::string::npos ? "db=" + parameters : parameters;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ResultSet

namespace {

// Changes A to Z alone and ignores the locale, so the bytes of a non-ASCII column name stay as
// they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// name is lower case already.
bool SameName(const std::string& name, std::string_view column) {
  if (name.size() != column.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != AsciiLower(column[i])) return false;
  }
  return true;
}

}  // namespace

// ASCII text is returned without conversion, and text over 32 bytes is converted each time without
// being stored. Short texts are remembered; at 8192 entries the whole cache is emptied, which
// bounds its memory without tracking which entries are old.
std::string CachedWireText(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  if (utf8.size() > 32) return Utf8ToWire(utf8);
  static std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> cache;  // the loop thread only
  auto it = cache.find(utf8);
  if (it != cache.end()) return it->second;
  if (cache.size() >= 8192) cache.clear();
  return cache.emplace(std::string(utf8), Utf8ToWire(utf8)).first->second;
}

ResultSet::ResultSet(std::vector<std::string> column_names, std::vector<std::vector<DbValue>> rows)
    : names_(std::move(column_names)), rows_(std::move(rows)) {
  // Names are lowered once here, so SameName and NameHash can ignore case by lowering the name
  // asked for.
  for (auto& name : names_) {
    for (char& c : name) c = AsciiLower(c);
  }
}

bool ResultSet::HasColumn(std::string_view name) const {
  for (auto& n : names_) {
    if (SameName(n, name)) return true;
  }
  return false;
}


namespace {

// FNV-1a in 32 bits over the lowered characters. It must fold case exactly as SameName does, or
// "c3" and "C3" would start at different slots and a lookup could miss the column.
uint32_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 16777619u;
  return h;
}

}  // namespace

size_t ResultSet::Position(std::string_view column) const {
  // A small open-addressing index of the names, made at the first lookup: pages read many
  // columns of wide rows.
  constexpr size_t kSlots = sizeof(index_) / sizeof(index_[0]);
  // The index is used while the names fill less than half of the slots. That leaves empty slots,
  // and an empty slot is what ends both probing loops below. A wider result is searched name by
  // name; if two columns share a name, both ways find the first.
  if (!indexed_ && names_.size() < kSlots / 2) {
    // 0xFFFF marks an empty slot; the other entries are positions in names_.
    std::fill(std::begin(index_), std::end(index_), static_cast<uint16_t>(0xFFFF));
    for (size_t i = 0; i < names_.size(); ++i) {
      size_t slot = NameHash(names_[i]) % kSlots;
      while (index_[slot] != 0xFFFF) slot = (slot + 1) % kSlots;
      index_[slot] = static_cast<uint16_t>(i);
    }
    indexed_ = true;
  }
  if (indexed_) {
    for (size_t slot = NameHash(column) % kSlots; index_[slot] != 0xFFFF; slot = (slot + 1) % kSlots) {
      if (SameName(names_[index_[slot]], column)) return index_[slot];
    }
  } else {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (SameName(names_[i], column)) return i;
    }
  }
  throw DbError("no column " + std::string(column) + " in the result");
}

const DbValue& ResultSet::At(size_t position) const {
  // Covers an empty result as well as one moved past its end, since in both cases current_ is not
  // below the row count.
  if (current_ >= rows_.size()) throw DbError("read past the last row of a result");
  if (position >= rows_[current_].size()) throw DbError("no such column position in the result");
  return rows_[current_][position];
}

std::string ResultSet::Text(size_t position) const {
  const DbValue& v = At(position);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    // Whole numbers print without an exponent or a point: 3.0 gives "3", while 2.5 goes on to
    // "%.15g". The 1e15 bound also keeps the cast in range; 1e15 itself prints as "1e+15".
    if (*d == std::floor(*d) && std::fabs(*d) < 1e15) return std::to_string(static_cast<long long>(*d));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  return "";
}

// Appends text and integers straight to out, without a temporary string. Doubles and nulls take
// the slower way through Text, so that both methods give the same characters.
void ResultSet::AppendText(std::string& out, std::string_view column) const {
  const DbValue& v = At(Position(column));
  if (auto* text = std::get_if<std::string>(&v)) {
    out += *text;
  } else if (auto* i = std::get_if<long long>(&v)) {
    // The longest 64-bit number, -9223372036854775808, has 20 characters, so to_chars cannot run
    // out of room.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *i);
    out.append(buf, end);
  } else {
    out += Text(Position(column));
  }
}

int64_t ResultSet::Int64(size_t position) const {
  const DbValue& v = At(position);
  if (auto* i = std::get_if<long long>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return SaturatedFromDouble(*d);
  if (auto* s = std::get_if<std::string>(&v)) {
    long long value = 0;
    // A text that is an integer from end to end is parsed exactly, which a double could not do
    // above 2^53. Anything else goes through strtod: "12.7" gives 12, "abc" gives 0, and
    // "99999999999999999999", which overflows here, ends at INT64_MAX.
    auto [ptr, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
    if (ec == std::errc() && ptr == s->data() + s->size()) return value;
    return SaturatedFromDouble(std::strtod(s->c_str(), nullptr));
  }
  return 0;
}

// Clamps instead of cutting off high bits: 3000000000 gives 2147483647, not a negative number.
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
      // A separator is copied together with the part before it, so a part that is left out takes
      // its separator along and no gap remains.
      if (end < s.size()) out += s[end];
    }
    i = end + 1;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

Database::Database(const Clock& clock, DbEngine engine, std::string description)
    : clock_(clock), engine_(engine), dialect_(engine), description_(std::move(description)) {}

Database::~Database() {
  prepared_.clear();
  sqlite_.reset();  // statements go before the session they belong to
  odbc_.reset();
}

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

  // SQLite accepts this setting just until the library is initialised, so it comes before the
  // first session is opened, and the static makes it run once per process.
  if (engine == DbEngine::kSqlite) {
    // Only the loop thread reaches the database: SQLite need not lock around every call.
    static const int configured = sqlite_api::sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    (void)configured;
  }
  std::unique_ptr<Database> db(new Database(clock, engine, description));
  try {
    db->session_ = std::make_unique<soci::session>(*factory, parameters);
    if (engine == DbEngine::kSqlite) db->sqlite_ = std::make_unique<SqliteStatements>(SqliteHandle(*db->session_));
    if (engine == DbEngine::kOdbc) {
      db->dialect_ = OdbcDialect(*db->session_);
      db->odbc_ = std::make_unique<OdbcStatements>(OdbcHandle(*db->session_));
    }
    // Comes last because it runs statements through Run, which chooses its path by sqlite_ and
    // odbc_, and because it reads the dialect found above.
    db->AfterConnect(info.sqlite_synchronous);
  } catch (const std::exception& e) {
    throw DbError("cannot connect to the database " + description + ": " + OneLine(e.what()));
  }
  return db;
}

void Database::AfterConnect(const std::string& sqlite_synchronous) {
  if (dialect_ == DbEngine::kSqlite) {
    // A setting other than "normal", in whatever case, means FULL, so a misspelt value gets the
    // more durable mode.
    std::string sync = Lower(sqlite_synchronous) == "normal" ? "NORMAL" : "FULL";
    // Set first, so that the statements after it wait up to 1000 ms for a lock held by another
    // process instead of failing at once.
    Execute("PRAGMA busy_timeout=1000");
    Query("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=" + sync);
  } else if (engine_ == DbEngine::kPostgresql) {
    Execute("SET client_encoding TO 'UTF8'");
  }
}

void Database::NoteFailure(const char* error) {
  // Returns while the session is still connected, so an ordinary SQL error does not throw away the
  // prepared statements. The flag also keeps one lost connection from being logged again at each
  // later failure. The SQLite path has no server connection to lose.
  if (sqlite_ || connection_lost_ || session_->is_connected()) return;
  connection_lost_ = true;
  prepared_.clear();  // their names on the server died with the connection
  pipeline_.reset();
  read_ahead_.clear();
  if (odbc_) odbc_->Clear();
  if (log_) log_(" 数据库连接中断，正在重连：" + OneLine(error));
}

void Database::Reconnect() {
  auto now = std::chrono::steady_clock::now();
  if (now < next_reconnect_) throw DbError("the connection to the database " + description_ + " is lost");
  // Set before the attempt, so a failed attempt counts as well. For the next second callers get an
  // error at once and do not each wait on a server that is down.
  next_reconnect_ = now + std::chrono::seconds(1);
  try {
    session_->reconnect();
    pipeline_.reset();  // a new connection handle
    if (odbc_) odbc_ = std::make_unique<OdbcStatements>(OdbcHandle(*session_));  // a new connection handle
    // Must be cleared before AfterConnect: its statements go through Run, which would otherwise
    // call Reconnect again and fail on the one-second limit. The handler below sets it back, since
    // AfterConnect may fail after this point.
    connection_lost_ = false;
    AfterConnect("");
  } catch (const std::exception& e) {
    connection_lost_ = true;
    throw DbError("cannot reconnect to the database " + description_ + ": " + OneLine(e.what()));
  }
  if (log_) log_(" 数据库已重新连接。");
}

// Numbers each "?" outside quotes and puts the clock's time in place of now(). With placeholder
// "$", "ID=? and C3='?'" becomes "ID=$1 and C3='?'". Without has_params a "?" stays as it is,
// which is what ODBC needs. used_now tells the caller that the text will differ next time and
// should not be cached.
std::string Database::Translate(std::string_view sql, bool has_params, bool* used_now,
                                std::string_view placeholder) const {
  if (used_now) *used_now = false;
  std::string text = TranslateTop(std::string(sql));
  std::string out;
  out.reserve(text.size() + 16);
  int number = 0;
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
      out += placeholder;
      out += std::to_string(++number);
      continue;
    }
    // Both ends of the word and the empty brackets are checked, so "xnow()", "nowadays" and a bare
    // column called now stay untouched. Blanks are allowed, as in "now ( )". Setting i to the
    // closing bracket lets the loop go on just behind it.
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

ResultSet Database::Query(std::string_view sql, DbParams params) { return Run(sql, params, true, nullptr); }

long long Database::Execute(std::string_view sql, DbParams params) {
  long long affected = 0;
  Run(sql, params, false, &affected);
  return affected;
}

void Database::Begin() {
  // Reads inside the transaction must come from the database, not from results fetched before it
  // began.
  read_ahead_.clear();
  if (sqlite_) {
    Execute("BEGIN IMMEDIATE");  // takes the write lock now, not at the first write
  } else {
    // A new connection can be opened here because no transaction has begun yet. Commit does not
    // try it: the work of an open transaction is gone with the connection that held it.
    if (connection_lost_) Reconnect();
    try {
      session_->begin();
    } catch (const std::exception& e) {
      NoteFailure(e.what());
      throw DbError(OneLine(e.what()));
    }
  }
}

void Database::Commit() {
  if (sqlite_) {
    Execute("COMMIT");
  } else {
    try {
      session_->commit();
    } catch (const std::exception& e) {
      NoteFailure(e.what());
      throw DbError(OneLine(e.what()));
    }
  }
}

// ~DbTransaction calls this, possibly while another exception is unwinding the stack. An exception
// escaping from here would end the program.
void Database::Rollback() noexcept {
  try {
    if (sqlite_) {
      Execute("ROLLBACK");
    } else {
      session_->rollback();
    }
  } catch (const std::exception&) {
    // Nothing more can be done: the engine ends a failed transaction by itself.
  }
}

DbTransaction::DbTransaction(Database& db) : db_(db) { db_.Begin(); }

DbTransaction::~DbTransaction() {
  // Leaving the scope by an early return or an exception, with Commit not reached, undoes the
  // work.
  if (!done_) db_.Rollback();
}

void DbTransaction::Commit() {
  db_.Commit();
  // Set after the commit has returned. If it throws, done_ stays false and the destructor still
  // rolls back.
  done_ = true;
}

// A statement prepared once and run again with new values: its bound values live here,
// where the statement finds them at every run.
struct Database::Prepared {
  std::unique_ptr<soci::statement> statement;
  std::vector<long long> ints;
  std::vector<double> doubles;
  std::vector<std::string> texts;
  // SOCI writes each fetched row into this one object, so its values must be copied out before the
  // next fetch.
  soci::row row;
};

namespace {

// The kinds of the bound values ("i", "d", "s" each), part of a prepared statement's key.
std::string ParamKinds(DbParams params) {
  // One letter per value in order: 7, "a" and 0.5 give "isd".
  std::string kinds;
  for (const DbParam& p : params) {
    const auto& v = p.Value();
    kinds += std::holds_alternative<long long>(v) ? 'i' : std::holds_alternative<double>(v) ? 'd' : 's';
  }
  return kinds;
}

}  // namespace

// Binds places, not values: RunSoci fills them before each run. SOCI wants all exchange calls
// first, then alloc, prepare and define_and_bind in that order.
std::unique_ptr<Database::Prepared> Database::Prepare(const std::string& utf8_text, const std::string& kinds,
                                                      bool returns_rows) {
  auto prepared = std::make_unique<Prepared>();
  prepared->statement = std::make_unique<soci::statement>(*session_);
  soci::statement& st = *prepared->statement;
  // Sized once: the statement keeps the addresses of these values.
  prepared->ints.resize(kinds.size());
  // Each vector has a place for every parameter, so value i sits at index i whatever its kind. For
  // "is" the statement uses ints[0] and texts[1], and the other places stay unused.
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

// ---------------------------------------------------------------------------------------
// SQLite on the session's handle

class Database::SqliteStatements {
 public:
  explicit SqliteStatements(sqlite_api::sqlite3* db) : db_(db) {}
  ~SqliteStatements() { Clear(); }

  ResultSet Run(const std::string& text, bool keep, DbParams params, long long* affected) {
    Statement one_off;
    Statement& statement = keep ? Kept(text) : (one_off = Prepare(text));
    // The handle is copied out because, after a failure, Release erases the map entry that
    // statement refers to.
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

 private:
  struct Statement {
    sqlite_api::sqlite3_stmt* handle = nullptr;
    std::vector<std::string> names;  // of the result's columns
  };

  [[noreturn]] void Fail() { throw DbError(OneLine(sqlite_api::sqlite3_errmsg(db_))); }

  Statement Prepare(const std::string& text) {
    Statement statement;
    const char* tail = nullptr;
    if (sqlite_api::sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &statement.handle,
                                       &tail) != 0) {
      // After a failed prepare the handle is null and finalizing it does nothing, so the message
      // that Fail reads is still the one from the prepare.
      sqlite_api::sqlite3_finalize(statement.handle);
      Fail();
    }
    // SQLite would run the first statement of several and drop the rest unseen.
    sqlite_api::sqlite3_stmt* second = nullptr;
    // tail points behind the first statement. Blanks, comments or a lone semicolon there compile
    // without error to a null handle and pass; a further statement or unreadable text is refused.
    if (sqlite_api::sqlite3_prepare_v2(db_, tail, -1, &second, nullptr) != 0 || second) {
      sqlite_api::sqlite3_finalize(second);
      sqlite_api::sqlite3_finalize(statement.handle);
      throw DbError("only one statement may be run at a time");
    }
    int columns = sqlite_api::sqlite3_column_count(statement.handle);
    for (int c = 0; c < columns; ++c) statement.names.emplace_back(sqlite_api::sqlite3_column_name(statement.handle, c));
    return statement;
  }

  Statement& Kept(const std::string& text) {
    auto it = statements_.find(text);
    if (it != statements_.end()) return it->second;
    // A full cache is emptied as a whole. Prepare runs before the entry is made, so a text that
    // fails leaves none behind. The returned reference holds until its entry is erased; growth of
    // the map does not move it.
    if (statements_.size() >= kMaxPreparedStatements) Clear();
    return statements_.emplace(text, Prepare(text)).first->second;
  }

  void Bind(sqlite_api::sqlite3_stmt* st, DbParams params) {
    int i = 0;
    for (const DbParam& p : params) {
      // SQLite counts parameters from 1, and Translate numbers the question marks from 1 in the
      // same order, so the values meet their places.
      ++i;
      const auto& v = p.Value();
      int rc;
      if (auto* n = std::get_if<long long>(&v)) {
        rc = sqlite_api::sqlite3_bind_int64(st, i, *n);
      } else if (auto* d = std::get_if<double>(&v)) {
        rc = sqlite_api::sqlite3_bind_double(st, i, *d);
      } else {
        std::string utf8 = WireToUtf8(std::get<std::string>(v));
        // utf8 ends with this branch, before the statement is stepped, so SQLite has to keep its
        // own copy.
        rc = sqlite_api::sqlite3_bind_text(st, i, utf8.data(), static_cast<int>(utf8.size()),
                                           reinterpret_cast<sqlite_api::sqlite3_destructor_type>(-1));  // copied
      }
      if (rc != 0) Fail();
    }
  }

  ResultSet Step(const Statement& statement, long long* affected) {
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
    // The count belongs to the latest insert, update or delete on the connection. Statements such
    // as BEGIN do not set it, so it has meaning just after one of those three.
    if (affected) *affected = sqlite_api::sqlite3_changes(db_);
    return ResultSet(statement.names, std::move(rows));
  }

  static DbValue Column(sqlite_api::sqlite3_stmt* st, int c) {
    switch (sqlite_api::sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        return static_cast<long long>(sqlite_api::sqlite3_column_int64(st, c));
      case SQLITE_FLOAT:
        return sqlite_api::sqlite3_column_double(st, c);
      case SQLITE_TEXT: {
        const char* text = reinterpret_cast<const char*>(sqlite_api::sqlite3_column_text(st, c));
        // The byte count is asked for after the text, so it is the length of the UTF-8 form.
        // SQLite owns these bytes and reuses them at the next step, hence the copy.
        return CachedWireText(std::string_view(text, static_cast<size_t>(sqlite_api::sqlite3_column_bytes(st, c))));
      }
      default:
        return std::monostate{};
    }
  }

  // Reset at once, so that no statement holds a transaction open; a failed one is dropped.
  void Release(const std::string& text, sqlite_api::sqlite3_stmt* st, bool keep, bool failed) {
    sqlite_api::sqlite3_reset(st);
    // A reset leaves the bound values in place; clearing them releases the copied texts of a
    // statement that may stay cached for long.
    sqlite_api::sqlite3_clear_bindings(st);
    if (!keep) {
      sqlite_api::sqlite3_finalize(st);
    } else if (failed) {
      // Statement has no destructor of its own, so erasing the entry frees just the record and the
      // handle is finalized separately.
      statements_.erase(text);
      sqlite_api::sqlite3_finalize(st);
    }
  }

  void Clear() {
    for (auto& [text, statement] : statements_) sqlite_api::sqlite3_finalize(statement.handle);
    statements_.clear();
  }

  sqlite_api::sqlite3* db_;
  std::unordered_map<std::string, Statement> statements_;
};

ResultSet Database::Run(std::string_view sql, DbParams params, bool returns_rows,
                        long long* affected) {
  if (!read_ahead_.empty()) {
    // A result read ahead is handed out once: it is moved out and its entry erased, so the same
    // query asked again goes to the database. Execute does not use these results. A different
    // select leaves the others waiting, while another kind of statement discards them.
    auto ahead = returns_rows ? read_ahead_.find(ReadKey(sql, params)) : read_ahead_.end();
    if (ahead != read_ahead_.end()) {
      ResultSet rows = std::move(ahead->second);
      read_ahead_.erase(ahead);
      return rows;
    }
    if (!IsSelect(sql)) read_ahead_.clear();  // what was read ahead may be stale after it
  }
  StatementTiming timing(stats_);
  bool used_now = false;
  std::string text;
  try {
    // ODBC takes its values at "?"; the other engines at numbered names.
    text = WireToUtf8(Translate(sql, params.size() > 0 && !odbc_, &used_now));
  } catch (const std::exception& e) {
    throw DbError(e.what());
  }
  // A statement that carries the time of day is never the same twice: it is not kept.
  if (connection_lost_ && !sqlite_) Reconnect();
  // Connect sets at most one of sqlite_ and odbc_, so the SOCI path serves PostgreSQL. SQLite is
  // given no returns_rows, as it collects whatever rows the statement yields.
  ResultSet rows = sqlite_ ? sqlite_->Run(text, !used_now, params, affected)
                   : odbc_ ? RunOdbc(text, used_now, params, returns_rows, affected)
                           : RunSoci(text, used_now, params, returns_rows, affected);
  timing.Succeeded();
  return rows;
}

// Sends several reads in one batch and stores the results for Run to find. It reports no error for
// a read it leaves out; that read simply runs the ordinary way when Query asks for it.
void Database::ReadAhead(std::span<const DbRead> reads) {
  read_ahead_.clear();
  if (!CanReadAhead() || connection_lost_ || reads.empty()) return;
  std::vector<PgQuery> queries;
  std::vector<std::string> keys;
  for (const DbRead& read : reads) {
    std::string key = ReadKey(read.sql, read.params);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;  // the second runs on its own
    bool used_now = false;
    PgQuery query;
    try {
      query.text = WireToUtf8(Translate(read.sql, !read.params.empty(), &used_now, "$"));
    } catch (const std::exception&) {
      continue;  // the ordinary path reports it
    }
    // The stored key would not show which time the text carried, so such a read is left to run at
    // the moment it is asked.
    if (used_now) continue;
    for (const DbParam& p : read.params) query.values.push_back(PgValueText(p));
    queries.push_back(std::move(query));
    keys.push_back(std::move(key));
  }
  if (queries.empty()) return;
  // Made at first use and tied to the current connection handle, which is why NoteFailure and
  // Reconnect both discard it.
  if (!pipeline_) pipeline_ = std::make_unique<PgPipeline>(PgHandle(*session_));
  auto started = std::chrono::steady_clock::now();
  auto results = pipeline_->Run(queries);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  for (size_t i = 0; i < results.size(); ++i) {
    // Result i belongs to keys[i], so queries and keys must grow together above. A read without a
    // result is not stored; Run sends it again.
    if (!results[i]) continue;
    // The batch is timed as a whole and shared out evenly: four reads in 0.02 s count as 0.005 s
    // each.
    stats_.Record(took.count() / static_cast<double>(results.size()), false);
    read_ahead_.emplace(std::move(keys[i]), std::move(*results[i]));
  }
}

ResultSet Database::RunOdbc(const std::string& text, bool used_now, DbParams params, bool returns_rows,
                            long long* affected) {
  if (SeveralStatements(text)) throw DbError("only one statement may be run at a time");
  try {
    return odbc_->Run(text, !used_now, params, returns_rows, affected);
  } catch (const DbError& e) {
    NoteFailure(e.what());
    throw;
  }
}

ResultSet Database::RunSoci(const std::string& text, bool used_now, DbParams params,
                            bool returns_rows, long long* affected) {
  // Declared outside the try so that the handler can erase the failed entry. It stays empty for a
  // statement that was not cached.
  std::string key;
  try {
    std::string kinds = ParamKinds(params);
    // A statement that carries the time of day is never the same twice: it is not kept.
    std::unique_ptr<Prepared> one_off;
    Prepared* prepared = nullptr;
    if (used_now) {
      one_off = Prepare(text, kinds, returns_rows);
      prepared = one_off.get();
    } else {
      // The letter is part of the key because a query has a result row bound and a command has
      // none; the kinds are part of it because the bound places have fixed types. A query with 7
      // and "a" has a key that starts with "Qis".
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
        // Written into the place whose address the statement holds. These vectors must not be
        // resized after Prepare.
        prepared->ints[i] = *n;
      } else if (auto* d = std::get_if<double>(&v)) {
        prepared->doubles[i] = *d;
      } else {
        prepared->texts[i] = WireToUtf8(std::get<std::string>(v));
      }
      ++i;
    }
    soci::statement& st = *prepared->statement;
    // With true, execute also fetches the first row. The loop below therefore stores a row before
    // it fetches the next, and has_row is false at once for an empty result.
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
    NoteFailure(e.what());
    // A DbError goes on unchanged; other exceptions, SOCI's included, are turned into one, so
    // callers need to catch a single type.
    if (dynamic_cast<const DbError*>(&e)) throw;
    throw DbError(OneLine(e.what()));
  }
}

}  // namespace jade
