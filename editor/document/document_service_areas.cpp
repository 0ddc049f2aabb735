// The service area table of the document.

#include <string>

#include "editor/document/service_area_fields.h"
#include "editor/document/sqlite_database.h"
#include "editor/document/sqlite_statement.h"
#include "editor/document/tarv_document.h"

namespace editor {

namespace {

// row_of reads these columns by position, so the order here and the indices 0 to 7 there must
// change together.
constexpr const char* select_rows =
    "SELECT id, position, polarization, frequency, bandwidth, description, options, freqbands FROM service_areas";

// NULL columns become empty text or 0. That matters for options, which the upgrade adds as a NULL
// column to rows that already exist.
service_area_row row_of(const sqlite::statement& s) {
  return {s.column_int(0), s.column_int(1),  s.column_int(2),  s.column_int(3),
          s.column_int(4), s.column_text(5), s.column_text(6), s.column_int(7)};
}

// How a typed text reaches one column. parse is null exactly when is_text is true, so is_text must
// be tested before calling it.
struct column_rule {
  const char* name;
  bool is_text;
  std::int64_t (*parse)(std::string_view);  // for the number columns
};

// freqbands leaves the switch and is answered by the last return, which gives every path a result.
// A new column needs its own case, or it would be written to freqbands.
column_rule rule_of(service_area_column column) {
  switch (column) {
    case service_area_column::position:
      return {"position", false, parse_position};
    case service_area_column::polarization:
      return {"polarization", false, parse_polarization};
    case service_area_column::frequency:
      return {"frequency", false, parse_frequency};
    case service_area_column::bandwidth:
      return {"bandwidth", false, parse_bandwidth};
    case service_area_column::description:
      return {"description", true, nullptr};
    case service_area_column::options:
      return {"options", true, nullptr};
    case service_area_column::freqbands:
      break;
  }
  return {"freqbands", false, parse_frequency_band};
}

}  // namespace

// No id is given, so SQLite picks one for the INTEGER PRIMARY KEY. The new id must be read before
// anything else is inserted on this connection.
std::int64_t tarv_document::add_service_area() {
  sqlite::statement insert(db(),
                           "INSERT INTO service_areas (position, polarization, frequency, bandwidth, description,"
                           " options, freqbands) VALUES (0, 0, 0, 0, '', '', 0)");
  sqlite::run(insert);
  dirty_ = true;
  return db().last_insert_rowid();
}

// Keeps the id in the row, unlike add_service_area. An id already in the table breaks the primary
// key and throws sqlite::error, leaving dirty_ unchanged.
void tarv_document::insert_service_area(const service_area_row& row) {
  sqlite::statement insert(db(),
                           "INSERT INTO service_areas (id, position, polarization, frequency, bandwidth,"
                           " description, options, freqbands) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, row.id);
  insert.bind(2, row.position);
  insert.bind(3, row.polarization);
  insert.bind(4, row.frequency);
  insert.bind(5, row.bandwidth);
  insert.bind(6, std::string_view(row.description));
  insert.bind(7, std::string_view(row.options));
  insert.bind(8, row.freqbands);
  sqlite::run(insert);
  dirty_ = true;
}

// Removes only the row in service_areas; records under the same id in the other tables stay. An
// unknown id deletes nothing and does not throw.
void tarv_document::delete_service_area(std::int64_t id) {
  sqlite::statement remove(db(), "DELETE FROM service_areas WHERE id = ?");
  remove.bind(1, id);
  sqlite::run(remove);
  dirty_ = true;
}

std::vector<std::int64_t> tarv_document::list_service_area_ids() {
  std::vector<std::int64_t> ids;
  sqlite::statement select(db(), "SELECT id FROM service_areas");
  while (select.step()) ids.push_back(select.column_int(0));
  return ids;
}

// For the frequency column, "14250.5" is parsed as MHz and stored as 14250500000. An id without a
// row changes nothing and raises no error.
void tarv_document::update_service_area_field(std::int64_t id, service_area_column column, std::string_view text) {
  const column_rule rule = rule_of(column);
  // A column name cannot be a bound parameter, so it is joined into the SQL. It comes only from
  // the literals in rule_of, never from the typed text.
  sqlite::statement update(db(), std::string("UPDATE service_areas SET ") + rule.name + " = ? WHERE id = ?");
  if (rule.is_text) {
    update.bind(1, text);
  } else {
    // A parser that throws does so before the update runs, so the row and dirty_ keep their state.
    update.bind(1, rule.parse(text));
  }
  update.bind(2, id);
  sqlite::run(update);
  dirty_ = true;
}

// Empties the per area tables but keeps properties, and with it the coordinated areas and the
// database version.
void tarv_document::clear_configuration() {
  for (const char* table : {"service_areas", "converters", "service_bounds", "modem_configs"}) {
    db().exec((std::string("DELETE FROM ") + table).c_str());
  }
  dirty_ = true;
}

std::vector<service_area_row> tarv_document::read_service_areas() {
  std::vector<service_area_row> rows;
  sqlite::statement select(db(), select_rows);
  while (select.step()) rows.push_back(row_of(select));
  return rows;
}

// Shares select_rows with read_service_areas, so both fill a row the same way.
std::optional<service_area_row> tarv_document::read_service_area(std::int64_t id) {
  sqlite::statement select(db(), std::string(select_rows) + " WHERE id = ?");
  select.bind(1, id);
  if (!select.step()) return std::nullopt;
  return row_of(select);
}

}  // namespace editor
