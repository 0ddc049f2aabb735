#pragma once
// The status bytes a modem returns after its status byte, in each model's
// layout: carrier and lock flags, codes, frequencies, rates and levels.

#include <cstdint>
#include <vector>

#include "modem_model.h"
#include "modem_settings.h"

namespace modem_sim {

struct link_values {
  bool carrier = false;  // transmitting
  bool rx_locked = false;
  std::uint8_t rx_level = 0;  // Eb/No as the model reports it
  std::uint64_t tx_frequency = 0;  // Hz
  std::uint64_t rx_frequency = 0;
  std::uint64_t tx_bit_rate = 0;  // bit/s
  std::uint64_t rx_bit_rate = 0;
  std::uint64_t tx_bandwidth = 0;  // Hz (MDX80 only)
  std::uint64_t rx_bandwidth = 0;
  std::uint8_t tx_code_rate = 0;  // the model's table values
  std::uint8_t tx_modulation = 0;
  std::uint8_t rx_code_rate = 0;
  std::uint8_t rx_modulation = 0;
  std::uint8_t tx_table_index = 0;  // MDX80: Tx coding table index
  std::uint8_t rx_modcod = 0;       // MDX80: DVB-S2 MODCOD number
  std::int16_t tx_power = 0;
};

// The link values of a file-configured model (MDX30, MDX50) from its
// configuration: frequencies, rates and codes of its "SKHS_" keys.
link_values configured_link(model m, const std::vector<setting>& settings);

// Fields that do not fit their 32 bits are reported as the largest value.
bytes status_bytes(model m, const link_values& link);

}  // namespace modem_sim
