// The per service area records of the document (modem configurations,
// converter profiles, service bounds) and the coordinated areas.

#include <stdexcept>

#include "editor/document/sqlite_database.h"
#include "editor/document/sqlite_statement.h"
#include "editor/document/tarv_document.h"

namespace editor {

namespace {

// The coordinated areas share the properties table with the integers. Its value column has no
// declared type, so SQLite keeps a blob there as a blob.
constexpr const char* coordinated_areas_property = "coordinated-areas";

}  // namespace

// The key is id and modem_type together, so this replaces the configuration of one modem type and
// leaves the area's other types alone.
void tarv_document::put_modem_config(std::int64_t id, int modem_type, std::span<const std::uint8_t> content) {
  sqlite::statement insert(db(), "INSERT OR REPLACE INTO modem_configs (id, content, modem_type) VALUES (?, ?, ?)");
  insert.bind(1, id);
  insert.bind(2, content);
  insert.bind(3, std::int64_t{modem_type});
  sqlite::run(insert);
  dirty_ = true;
}

// The select is still open while visit runs. A visitor should not change modem_configs, since
// SQLite does not define whether the loop then sees the changed rows. No order is asked for, so
// visitors must not rely on one.
void tarv_document::for_each_modem_config(std::int64_t id, const modem_config_visitor& visit) {
  sqlite::statement select(db(), "SELECT modem_type, content FROM modem_configs WHERE id = ?");
  select.bind(1, id);
  while (select.step()) visit(static_cast<int>(select.column_int(0)), select.column_blob(1));
}

// A missing row throws, while a row with an empty or NULL blob returns empty bytes.
bytes tarv_document::get_modem_config(std::int64_t id, int modem_type) {
  sqlite::statement select(db(), "SELECT content FROM modem_configs WHERE id = ? AND modem_type = ?");
  select.bind(1, id);
  select.bind(2, std::int64_t{modem_type});
  if (!select.step()) throw std::runtime_error("modem config not found for specified service area");
  return select.column_blob(0);
}

// Removes the configurations of every modem type under the id; having none is not an error.
void tarv_document::delete_modem_configs(std::int64_t id) {
  sqlite::statement remove(db(), "DELETE FROM modem_configs WHERE id = ?");
  remove.bind(1, id);
  sqlite::run(remove);
}

// The old row goes first, because the plain insert below would fail on a second row with the same
// id.
void tarv_document::put_converter(std::int64_t id, const converter_profile& profile) {
  sqlite::statement remove(db(), "DELETE FROM converters WHERE id = ?");
  remove.bind(1, id);
  sqlite::run(remove);
  const auto record = encode_converter(profile);
  sqlite::statement insert(db(), "INSERT INTO converters (id, converter_data) VALUES (?, ?)");
  insert.bind(1, id);
  insert.bind(2, std::span<const std::uint8_t>(record));
  sqlite::run(insert);
  dirty_ = true;
}

converter_profile tarv_document::get_converter(std::int64_t id) {
  sqlite::statement select(db(), "SELECT converter_data FROM converters WHERE id = ?");
  select.bind(1, id);
  // An area without a stored converter reads as the default profile, for example 14250000000 as
  // the up side's rf_reference, where the modem and bounds getters throw.
  if (!select.step()) return {};
  return decode_converter(select.column_blob(0));
}

bool tarv_document::has_service_bounds(std::int64_t id) {
  sqlite::statement select(db(), "SELECT 1 FROM service_bounds WHERE id = ?");
  select.bind(1, id);
  return select.step();
}

// The bytes are stored unchecked; the caller encodes them first, as the upgrade does with
// encode_service_bounds.
void tarv_document::put_service_bounds(std::int64_t id, std::span<const std::uint8_t> record) {
  sqlite::statement insert(db(), "INSERT OR REPLACE INTO service_bounds (id, content) VALUES (?, ?)");
  insert.bind(1, id);
  insert.bind(2, record);
  sqlite::run(insert);
  dirty_ = true;
}

// Throws when there is no row, so ask has_service_bounds first where the bounds may be absent.
bytes tarv_document::get_service_bounds(std::int64_t id) {
  sqlite::statement select(db(), "SELECT content FROM service_bounds WHERE id = ?");
  select.bind(1, id);
  if (!select.step()) throw std::runtime_error("service bounds not found for specified service area");
  return select.column_blob(0);
}

bool tarv_document::has_coordinated_areas() { return has_property(coordinated_areas_property); }

// Writes the row itself because store_property takes only integers. The name is the table's key,
// so a second call replaces the first record.
void tarv_document::put_coordinated_areas(std::span<const std::uint8_t> record) {
  sqlite::statement insert(db(), "INSERT OR REPLACE INTO properties (name, value) VALUES (?, ?)");
  insert.bind(1, std::string_view(coordinated_areas_property));
  insert.bind(2, record);
  sqlite::run(insert);
  dirty_ = true;
}

// Returns the raw record, which decode_coordinated_areas turns into areas.
bytes tarv_document::get_coordinated_areas() {
  sqlite::statement select(db(), "SELECT value FROM properties WHERE name = ?");
  select.bind(1, std::string_view(coordinated_areas_property));
  if (!select.step()) throw std::runtime_error("coordinated areas not found");
  return select.column_blob(0);
}

}  // namespace editor
