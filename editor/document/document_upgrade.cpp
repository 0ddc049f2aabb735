// The steps that bring an older database up to the current format, run inside
// the open transaction so that closing without saving undoes them.

#include <utility>

#include "editor/document/document_schema.h"
#include "editor/document/geo_records.h"
#include "editor/document/sqlite_database.h"
#include "editor/document/sqlite_error.h"
#include "editor/document/sqlite_statement.h"
#include "editor/document/tarv_document.h"

namespace editor {

namespace {

// Gives modem_configs its modem type, which becomes part of the key; the old
// rows become MDX30 configurations.
constexpr const char* rebuild_modem_configs =
    "ALTER TABLE modem_configs ADD COLUMN modem_type INTEGER DEFAULT 0 NOT NULL;"
    "CREATE TEMPORARY TABLE backup (id INTEGER PRIMARY KEY UNIQUE NOT NULL, content BLOB);"
    "INSERT INTO backup SELECT id, content FROM modem_configs;"
    "DROP TABLE modem_configs;"
    "CREATE TABLE modem_configs (id INTEGER NOT NULL, content BLOB, modem_type INTEGER DEFAULT 0 NOT NULL,"
    " PRIMARY KEY (id, modem_type));"
    "INSERT INTO modem_configs (id, content) SELECT id, content FROM backup;"
    "DROP TABLE backup;";

std::vector<std::pair<std::int64_t, bytes>> all_service_bounds(const sqlite::database& db) {
  std::vector<std::pair<std::int64_t, bytes>> rows;
  sqlite::statement select(db, "SELECT id, content FROM service_bounds");
  while (select.step()) rows.emplace_back(select.column_int(0), select.column_blob(1));
  return rows;
}

}  // namespace

void tarv_document::upgrade(std::int64_t version) {
  if (version == -1) {
    upgrade_unversioned_to_0();
    version = 0;
  }
  if (version == 0) upgrade_0_to_1();
}

void tarv_document::upgrade_unversioned_to_0() {
  db().exec(schema::create_if_missing(schema::converters).c_str());
  db().exec(schema::create_if_missing(schema::extra_blocks).c_str());
  // Databases that carry "config_info" already have the options column.
  if (has_property("config_info")) {
    sqlite::statement remove(db(), "DELETE FROM properties WHERE name = ?");
    remove.bind(1, std::string_view("config_info"));
    sqlite::run(remove);
  } else {
    db().exec("ALTER TABLE service_areas ADD COLUMN options TEXT NULL");
  }
  put_coordinated_areas(encode_coordinated_areas(decode_coordinated_areas(get_coordinated_areas())));
  for (const auto& [id, record] : all_service_bounds(db())) {
    put_service_bounds(id, encode_service_bounds(decode_service_bounds(record)));
  }
  store_property("tce_database_version", 0);
}

void tarv_document::upgrade_0_to_1() {
  try {
    db().exec(rebuild_modem_configs);
  } catch (const sqlite::error&) {
    // Already rebuilt: the modem type column exists.
  }
  try {
    db().exec("ALTER TABLE service_areas ADD freqbands INTEGER DEFAULT 0");
  } catch (const sqlite::error&) {
    // The column exists.
  }
  store_property("tce_database_version", 1);
}

}  // namespace editor
