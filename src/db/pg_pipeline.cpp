#include "db/pg_pipeline.h"

#include <libpq-fe.h>

#include <charconv>

#include "db/wire_text.h"

namespace jade {

namespace {

// Type identifiers of the server's catalogue (pg_type), for the kinds read here.
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042,
              kVarchar = 1043;

// Texts read ahead are few (the page table names them): beyond this many, the rest run
// the ordinary way rather than crowd the server with prepared statements.
constexpr size_t kMaxNames = 64;

struct Results {
  explicit Results(PGresult* r) : result(r) {}
  ~Results() { PQclear(result); }
  Results(const Results&) = delete;
  Results& operator=(const Results&) = delete;
  PGresult* result;
};

enum class Kind { kInteger, kReal, kText };

std::optional<Kind> KindOf(Oid type) {
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
      return Kind::kInteger;
    case kFloat4:
    case kFloat8:
      return Kind::kReal;
    case kText:
    case kBpchar:
    case kVarchar:
      return Kind::kText;
    default:
      return std::nullopt;
  }
}

DbValue ValueOf(Kind kind, const char* text, size_t size) {
  if (kind == Kind::kText) return CachedWireText(std::string_view(text, size));
  if (kind == Kind::kInteger) {
    long long n = 0;
    std::from_chars(text, text + size, n);
    return n;
  }
  double d = 0;
  std::from_chars(text, text + size, d);  // the server writes the shortest exact form
  return d;
}

}  // namespace

const std::string* PgPipeline::NameOf(const std::string& text, size_t parameters) {
  auto it = names_.find(text);
  if (it != names_.end()) return &it->second;
  if (names_.size() >= kMaxNames) return nullptr;
  std::string name = "jade_ahead_" + std::to_string(names_.size() + 1);
  Results prepared(PQprepare(connection_, name.c_str(), text.c_str(), static_cast<int>(parameters), nullptr));
  if (PQresultStatus(prepared.result) != PGRES_COMMAND_OK) return nullptr;
  return &names_.emplace(text, std::move(name)).first->second;
}

std::optional<ResultSet> PgPipeline::Read(PGresult* result) const {
  if (PQresultStatus(result) != PGRES_TUPLES_OK) return std::nullopt;
  int columns = PQnfields(result);
  std::vector<std::string> names;
  std::vector<Kind> kinds;
  names.reserve(static_cast<size_t>(columns));
  kinds.reserve(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    auto kind = KindOf(PQftype(result, c));
    if (!kind) return std::nullopt;
    kinds.push_back(*kind);
    names.emplace_back(PQfname(result, c));
  }
  std::vector<std::vector<DbValue>> rows(static_cast<size_t>(PQntuples(result)));
  for (size_t r = 0; r < rows.size(); ++r) {
    rows[r].reserve(kinds.size());
    for (int c = 0; c < columns; ++c) {
      int row = static_cast<int>(r);
      if (PQgetisnull(result, row, c)) {
        rows[r].emplace_back(std::monostate{});
      } else {
        rows[r].push_back(ValueOf(kinds[static_cast<size_t>(c)], PQgetvalue(result, row, c),
                                  static_cast<size_t>(PQgetlength(result, row, c))));
      }
    }
  }
  return ResultSet(std::move(names), std::move(rows));
}

std::vector<std::optional<ResultSet>> PgPipeline::Run(const std::vector<PgQuery>& queries) {
  std::vector<std::optional<ResultSet>> results(queries.size());
  // Inside a transaction the reads would see it; a broken connection is left to the ordinary path.
  if (PQstatus(connection_) != CONNECTION_OK || PQtransactionStatus(connection_) != PQTRANS_IDLE) return results;
  // Preparing is a round trip of its own, made once per text, before the pipeline opens.
  std::vector<const std::string*> names;
  for (const PgQuery& query : queries) names.push_back(NameOf(query.text, query.values.size()));
  if (PQenterPipelineMode(connection_) != 1) return results;
  std::vector<bool> sent(queries.size(), false);
  std::vector<const char*> values;
  for (size_t i = 0; i < queries.size(); ++i) {
    if (!names[i]) continue;
    values.clear();
    for (const std::string& value : queries[i].values) values.push_back(value.c_str());
    if (!PQsendQueryPrepared(connection_, names[i]->c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                             nullptr, 0)) {
      break;
    }
    sent[i] = true;
  }
  bool synced = PQpipelineSync(connection_) == 1;
  // Each query's results end with a null; an error aborts the rest up to the sync.
  for (size_t i = 0; i < queries.size() && synced; ++i) {
    if (!sent[i]) continue;
    PGresult* first = PQgetResult(connection_);
    if (!first) break;
    {
      Results owned(first);
      results[i] = Read(first);
    }
    while (PGresult* more = PQgetResult(connection_)) PQclear(more);
  }
  // Up to the sync's own result, after which the connection is back in its ordinary mode.
  for (int guard = 0; synced && guard < 1000000; ++guard) {
    PGresult* r = PQgetResult(connection_);
    if (!r) {
      if (PQstatus(connection_) != CONNECTION_OK) break;
      continue;
    }
    bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
  if (PQexitPipelineMode(connection_) != 1) results.assign(queries.size(), std::nullopt);
  return results;
}

}  // namespace jade
