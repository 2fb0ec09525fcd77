#include "db/operator_guard.h"

// The Debian build of SOCI announces Boost support in its config header; we use none of it.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>  // SQLite's own header, inside namespace sqlite_api

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string>

namespace jade {

using namespace sqlite_api;

namespace {

constexpr std::string_view kAuditTable = "admin_audit";

bool SameName(const char* name, std::string_view wanted) {
  if (!name) return false;
  std::string_view n(name);
  return n.size() == wanted.size() && std::equal(n.begin(), n.end(), wanted.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool AnyName(const char* name, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return SameName(name, n); });
}

// Functions that read or write files or load code, those of the library and of its shell.
constexpr std::array<std::string_view, 6> kFileFunctions = {"load_extension", "readfile", "writefile",
                                                            "edit",           "fts3_tokenizer", "fts_tokenizer"};

// Pragmas that loosen the schema's protection or the storage of the game's writes.
constexpr std::array<std::string_view, 8> kFencedPragmas = {
    "writable_schema", "trusted_schema",       "schema_version",      "journal_mode",
    "locking_mode",    "temp_store_directory", "data_store_directory", "query_only"};

// Statements whose effects reach past the one statement: triggers and views run later under
// the game's own statements, attached files are other databases (VACUUM INTO attaches its
// target too).
constexpr std::array<int, 10> kFencedActions = {
    SQLITE_CREATE_TRIGGER, SQLITE_CREATE_TEMP_TRIGGER, SQLITE_DROP_TRIGGER, SQLITE_DROP_TEMP_TRIGGER,
    SQLITE_CREATE_VIEW,    SQLITE_CREATE_TEMP_VIEW,    SQLITE_DROP_VIEW,    SQLITE_DROP_TEMP_VIEW,
    SQLITE_ATTACH,         SQLITE_DETACH};

int Authorize(void*, int action, const char* a, const char* b, const char*, const char*) {
  if (std::find(kFencedActions.begin(), kFencedActions.end(), action) != kFencedActions.end()) return SQLITE_DENY;
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
      // Writes to the schema table itself are the engine's own (defensive mode refuses others).
      return SameName(a, kAuditTable) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
      return SameName(a, kAuditTable) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ALTER_TABLE:
      return SameName(b, kAuditTable) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA:
      return AnyName(a, kFencedPragmas) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_FUNCTION:
      return AnyName(b, kFileFunctions) ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// Called every few thousand steps of the engine: a statement past its deadline is stopped.
int CheckDeadline(void* guard) { return static_cast<OperatorGuard*>(guard)->PastDeadline() ? 1 : 0; }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

OperatorGuard::OperatorGuard(sqlite3* db) : db_(db) {
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_set_authorizer(db_, Authorize, nullptr);
  sqlite3_progress_handler(db_, 1000, CheckDeadline, this);
}

OperatorGuard::~OperatorGuard() {
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  sqlite3_set_authorizer(db_, nullptr, nullptr);
}

bool IsTimeLimitError(std::string_view message) {
  return Contains(message, "interrupted") || Contains(message, "statement timeout");
}

bool IsRefusalError(std::string_view message) {
  return Contains(message, "not authorized") || Contains(message, "permission denied") ||
         Contains(message, "too many attached");
}

}  // namespace jade
