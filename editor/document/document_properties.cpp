// The document's named integer properties.

#include <algorithm>
#include <stdexcept>

#include "editor/document/sqlite_database.h"
#include "editor/document/sqlite_statement.h"
#include "editor/document/tarv_document.h"

namespace editor {

namespace {

// Communication settings: changing them alone is nothing to save.
constexpr std::string_view settings[] = {"address", "wan-rate", "wan-enable", "tos-enable"};

}  // namespace

// Looks only for the row, so a property whose value is NULL or a blob counts as present.
bool tarv_document::has_property(std::string_view name) {
  sqlite::statement select(db(), "SELECT 1 FROM properties WHERE name = ?");
  select.bind(1, name);
  return select.step();
}

// Writes without touching dirty_, which lets the upgrade steps record the version through it.
// put_int_property adds the dirty rule on top.
void tarv_document::store_property(std::string_view name, std::int64_t value) {
  sqlite::statement insert(db(), "INSERT OR REPLACE INTO properties (name, value) VALUES (?, ?)");
  insert.bind(1, name);
  insert.bind(2, value);
  sqlite::run(insert);
}

// A missing row gives nullopt, but a row holding NULL gives 0, because SQLite converts NULL to 0
// when read as an integer.
std::optional<std::int64_t> tarv_document::get_int_property(std::string_view name) {
  sqlite::statement select(db(), "SELECT value FROM properties WHERE name = ?");
  select.bind(1, name);
  if (!select.step()) return std::nullopt;
  return select.column_int(0);
}

// The fallback is only returned, never stored.
std::int64_t tarv_document::get_int_property(std::string_view name, std::int64_t fallback) {
  return get_int_property(name).value_or(fallback);
}

std::int64_t tarv_document::require_int_property(std::string_view name) {
  const auto value = get_int_property(name);
  if (!value) throw std::runtime_error("property not found!");
  return *value;
}

void tarv_document::put_int_property(std::string_view name, std::int64_t value) {
  store_property(name, value);
  // The match is exact and case-sensitive. Storing "wan-rate" leaves dirty_ as it was, so earlier
  // unsaved changes still count.
  if (std::find(std::begin(settings), std::end(settings), name) == std::end(settings)) dirty_ = true;
}

}  // namespace editor
