#pragma once
// The tables of the configuration document.

#include <string>

namespace editor::schema {

struct table {
  const char* name;
  const char* columns;
};

inline constexpr table properties{"properties", "name TEXT PRIMARY KEY UNIQUE NOT NULL, value"};
inline constexpr table service_areas{
    "service_areas",
    "id INTEGER PRIMARY KEY UNIQUE NOT NULL, position INTEGER, polarization INTEGER, frequency INTEGER, "
    "bandwidth INTEGER, description TEXT, options TEXT, freqbands INTEGER DEFAULT 0"};
inline constexpr table modem_configs{
    "modem_configs",
    "id INTEGER NOT NULL, content BLOB, modem_type INTEGER DEFAULT 0 NOT NULL, PRIMARY KEY (id, modem_type)"};
inline constexpr table converters{"converters", "id INTEGER PRIMARY KEY UNIQUE NOT NULL, converter_data BLOB"};
inline constexpr table service_bounds{"service_bounds", "id INTEGER PRIMARY KEY UNIQUE NOT NULL, content BLOB"};
// Made only by the upgrade of an unversioned database; never used after it.
inline constexpr table extra_blocks{"extra_blocks",
                                    "id INTEGER PRIMARY KEY UNIQUE NOT NULL, extra_settings BLOB NOT NULL"};

// A new document's tables, in the order they are made.
inline constexpr table new_document[] = {properties, service_areas, modem_configs, converters, service_bounds};

inline std::string create(const table& t) { return std::string("CREATE TABLE ") + t.name + " (" + t.columns + ")"; }
inline std::string create_if_missing(const table& t) {
  return std::string("CREATE TABLE IF NOT EXISTS ") + t.name + " (" + t.columns + ")";
}

}  // namespace editor::schema
