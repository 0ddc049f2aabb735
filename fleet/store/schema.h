#pragma once
// The store's schema and its versions. Each step takes the database from
// the version before it to its own; a database is brought up to date when
// the store opens it, in one transaction during which no other process can
// change the schema. A database of a newer version than this program knows
// is refused rather than written.

#include <string>
#include <vector>

#include "fleet/store/sql.h"

namespace fleet::schema {

struct migration {
  int version;
  const char* what;
  // The statements, with {id} for an automatically numbered primary key
  // and {blob} for bytes, which differ between the engines.
  const char* statements;
};

const std::vector<migration>& migrations();
int latest_version();

// The statements of a step for an engine.
std::string statements_for(const migration& step, sql::engine engine);

// The database's version (0 for a new one); applies the missing steps.
// Fails with "the store has schema version N; this program knows up to M"
// for a newer database.
int migrate(sql::connection& db);
int schema_version(sql::connection& db);

}  // namespace fleet::schema
