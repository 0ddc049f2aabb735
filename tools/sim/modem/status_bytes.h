#pragma once
// The status bytes a modem returns after its status byte, in each model's
// layout: carrier and lock flags, codes, frequencies, rates and levels.

#include <array>
#include <cstdint>
#include <vector>

#include "tools/sim/modem/modem_model.h"
#include "tools/sim/modem/modem_settings.h"

namespace modem_sim {

struct link_values {
  bool carrier = false;  // transmitting
  bool rx_locked = false;
  std::uint8_t rx_level = 0;       // Eb/No as the model reports it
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

// The MDX80's programming (command 0x3A): the 14 values by position, the
// service area first. The modem runs at the receive MODCOD it was given.
using mdx80_programming = std::array<std::uint32_t, 14>;
// What an MDX80 runs before the unit programs it: receive 1,150 MHz at
// 4,096 ksymbol/s, MODCOD 4 (QPSK 1/2).
mdx80_programming default_mdx80_programming(std::uint32_t area);
// Receive: the first carrier's frequency and symbol rate (its bandwidth),
// the MODCOD, and the bit rate they carry. Transmit: the entry channel the
// modem keeps itself (the unit does not program it): 1,250 MHz, 512 kbit/s
// at 640 kHz, coding table entry 1.
link_values programmed_link(const mdx80_programming& values);

// Fields that do not fit their 32 bits are reported as the largest value.
bytes status_bytes(model m, const link_values& link);

}  // namespace modem_sim
