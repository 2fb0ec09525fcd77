// SQL texts compiled into the server: the schema of each engine and the sample world.
#pragma once

namespace jade {
extern const char* const kSql_schema_sqlite;
extern const char* const kSql_schema_postgresql;
extern const char* const kSql_world;
}  // namespace jade
