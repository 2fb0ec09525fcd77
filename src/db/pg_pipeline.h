// Queries sent to a PostgreSQL server together, in libpq's pipeline mode: one round trip
// (and one wake-up of the server) for the lot instead of one each. Each text is prepared on
// the server once, under a name of its own.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/database.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace jade {

struct PgQuery {
  std::string text;                 // UTF-8, parameters as $1, $2, ...
  std::vector<std::string> values;  // UTF-8 text form, one per parameter
};

class PgPipeline {
 public:
  explicit PgPipeline(PGconn* connection) : connection_(connection) {}

  // The results in order. A query that failed, or whose columns include a kind converted
  // only by the ordinary path, gives nothing: the caller runs it the ordinary way, which
  // also reports its error. Nothing at all when the connection is not idle.
  std::vector<std::optional<ResultSet>> Run(const std::vector<PgQuery>& queries);

 private:
  const std::string* NameOf(const std::string& text, size_t parameters);
  std::optional<ResultSet> Read(PGresult* result) const;

  PGconn* connection_;
  std::unordered_map<std::string, std::string> names_;  // text -> prepared statement name
};

}  // namespace jade
