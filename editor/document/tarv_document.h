#pragma once
// The editor's configuration: one SQLite file holding the service area table
// and, per service area, its modem configurations, converter profile and
// service bounds, plus the coordinated areas and the communication settings.
//
// While a document is open a transaction is always open: every change waits
// in it until save() commits it, and closing without saving drops it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document/converter_profile.h"

namespace sqlite {
class database;
}

namespace editor {

using bytes = std::vector<std::uint8_t>;

// Modem models as the document numbers them.
enum modem_type : int { mdx30 = 0, mdx50 = 1, mdx80 = 2 };

struct service_area_row {
  std::int64_t id = 0;
  std::int64_t position = 0;      // millionths of a degree, east positive
  std::int64_t polarization = 0;  // 0 none, 1 horizontal, 2 vertical
  std::int64_t frequency = 0;     // Hz
  std::int64_t bandwidth = 0;     // Hz
  std::string description;
  std::string options;
  std::int64_t freqbands = 0;  // 0 C, 1 X, 2 Ku, 3 Ka

  friend bool operator==(const service_area_row&, const service_area_row&) = default;
};

// The columns of a service area that the list edits one at a time.
enum class service_area_column { position, polarization, frequency, bandwidth, description, options, freqbands };

class tarv_document {
 public:
  // The user declined to upgrade an old database.
  class open_downrev_error : public std::runtime_error {
   public:
    open_downrev_error() : std::runtime_error("Cannot open a down-rev database.") {}
  };

  // Asks whether an old database may be upgraded.
  using confirm_upgrade = std::function<bool()>;
  using modem_config_visitor = std::function<void(int modem_type, std::span<const std::uint8_t> content)>;

  tarv_document();
  tarv_document(const tarv_document&) = delete;
  tarv_document& operator=(const tarv_document&) = delete;
  ~tarv_document();

  // Document life. Opening while open fails with "database already open",
  // anything else on a closed document with "database not open".
  void create_new();
  void open_file(const std::string& path, const confirm_upgrade& confirm);
  void save(const std::optional<std::string>& new_path = std::nullopt);
  void close();

  bool is_open() const { return db_ != nullptr; }
  bool named() const { return named_; }
  bool dirty() const { return dirty_; }
  const std::string& path() const { return path_; }

  // Service areas.
  std::int64_t add_service_area();
  void insert_service_area(const service_area_row& row);
  void delete_service_area(std::int64_t id);
  std::vector<std::int64_t> list_service_area_ids();
  void update_service_area_field(std::int64_t id, service_area_column column, std::string_view text);
  void clear_configuration();
  std::vector<service_area_row> read_service_areas();
  std::optional<service_area_row> read_service_area(std::int64_t id);

  // Modem configurations, one per service area and modem type.
  void put_modem_config(std::int64_t id, int modem_type, std::span<const std::uint8_t> content);
  void for_each_modem_config(std::int64_t id, const modem_config_visitor& visit);
  bytes get_modem_config(std::int64_t id, int modem_type);
  void delete_modem_configs(std::int64_t id);
  // For edits made of steps that do not all mark the document (deleting the
  // modem configurations before writing new ones): the document has changed.
  void mark_changed() { dirty_ = true; }

  // Converter profiles; a service area without one has the defaults.
  void put_converter(std::int64_t id, const converter_profile& profile);
  converter_profile get_converter(std::int64_t id);

  // Service bounds and coordinated areas records, stored as given.
  bool has_service_bounds(std::int64_t id);
  void put_service_bounds(std::int64_t id, std::span<const std::uint8_t> record);
  bytes get_service_bounds(std::int64_t id);
  bool has_coordinated_areas();
  void put_coordinated_areas(std::span<const std::uint8_t> record);
  bytes get_coordinated_areas();

  // Integer properties. Writing the communication settings ("address",
  // "wan-rate", "wan-enable", "tos-enable") does not make the document dirty.
  std::optional<std::int64_t> get_int_property(std::string_view name);
  std::int64_t get_int_property(std::string_view name, std::int64_t fallback);
  // Fails with "property not found!".
  std::int64_t require_int_property(std::string_view name);
  void put_int_property(std::string_view name, std::int64_t value);

 private:
  sqlite::database& db();
  void begin_transaction();
  void discard();
  void move_to(const std::string& new_path);

  void upgrade(std::int64_t version);
  void upgrade_unversioned_to_0();
  void upgrade_0_to_1();

  bool has_property(std::string_view name);
  void store_property(std::string_view name, std::int64_t value);

  std::unique_ptr<sqlite::database> db_;
  bool named_ = false;
  bool dirty_ = false;
  std::string path_;
};

}  // namespace editor
