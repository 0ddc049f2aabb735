#pragma once
// The satellite modem as the handoff engine drives it: reading its service
// area and status, switching transmission, and programming a service area
// and bound, by configuration-file edit (MDX30, MDX50) or by commands
// (MDX80). Every exchange is a task (core/task.h): the main thread goes on
// with other work while the modem is awaited. The settings are read when a
// task starts.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/net/address.h"
#include "common/param/parameter_set.h"
#include "daemon/core/task.h"
#include "daemon/ferrycast/transfer.h"
#include "daemon/handoff/modem_config_file.h"

namespace kvnd {

class map_manager;
namespace multicommand {
class endpoint;
}

// The modem model by its wire value; a value a client set that names no
// model is kept as it came.
enum class modem_model : std::uint8_t { mdx30 = 52, mdx50 = 58, mdx80 = 59 };

// "MDX30" = 52, "MDX50" = 58, "MDX80" = 59.
extern const param::enumeration modem_types;

struct modem_settings {
  net::ipv4 address;  // 0.0.0.0: no modem
  modem_model model = modem_model::mdx30;
  unsigned attempts = 3;
  std::chrono::milliseconds wait{1000};
  std::uint16_t hold_seconds = 0;  // how long the modem keeps a transmit switch
  std::string config_root;         // where "modem-config-<area>" files are
  ferrycast::client_settings transfers;
};

// What the status bytes say of the receive side, for the antenna controller.
struct receive_hint {
  bool lock = false;
  std::uint8_t level = 0;
};

class modem_control {
 public:
  explicit modem_control(map_manager& geography) : geography_(geography) {}

  modem_settings settings;
  // Where the management settings of a programmed area are applied; none
  // when there is no command endpoint.
  multicommand::endpoint* management = nullptr;

  task<std::uint32_t> read_current_area();
  // The status bytes (30 for MDX30, 45 for MDX80, 26 otherwise).
  task<std::vector<std::uint8_t>> read_status();
  static receive_hint hint_of(modem_model model, const std::vector<std::uint8_t>& status);
  task<> set_transmit(bool enable);

  // Why area's modem configuration file has no chunk for the model, in
  // words; nothing when it has one.
  std::optional<std::string> refusal(std::uint32_t area) const;
  // The file transfers of the configuration edit run on threads of their
  // own (the transfer clients block).
  task<> program(std::uint32_t area, std::uint32_t bound);
  // The switching table of the bound, sent when the vessel moves to another
  // bound of the same area; nothing without a table.
  task<> update_modulation(std::uint32_t area, std::uint32_t bound);
  // The management network identifier and multicast group among settings.
  void apply_management(const std::vector<modem_setting>& settings_found);

  std::string config_path(std::uint32_t area) const;

 private:
  task<> program_by_file(std::uint32_t area, std::uint32_t bound);
  task<> program_by_commands(std::uint32_t area);
  unsigned transfer_version() const;

  map_manager& geography_;
  // Areas' files are asked about on every tick.
  mutable modem_chunk_cache chunks_;
};

// The model's chunk type in modem configuration files; "Unsupported Modem"
// for another model value.
int chunk_of(modem_model model);

// "MDX30", "MDX50", "MDX80", or the value for another one.
std::string model_name(modem_model model);

}  // namespace kvnd
