#pragma once
// One record of the tracking log: where the vessel was, the satellite in
// use, whether it could transmit, the antenna's state and the modem's raw
// status. 160 bytes in the ring file; 32 bytes and the status on the wire.

#include <array>
#include <cstdint>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd {

struct tracking_entry {
  static constexpr std::size_t size = 160;
  static constexpr std::size_t status_capacity = 128;
  static constexpr std::size_t wire_size = 32 + status_capacity;
  static constexpr std::uint8_t position_valid = 1;
  static constexpr std::uint8_t modem_valid = 2;
  static constexpr std::int32_t no_satellite = static_cast<std::int32_t>(0x80000000);
  // The antenna's state before the engine's first poll: its unknown value
  // -1, kept in one byte.
  static constexpr std::uint32_t no_acu_state = 0xFF;

  std::uint8_t flags = 0;
  std::uint8_t modem_model = 0;
  std::uint32_t time = 0;  // of the engine's last regular poll
  std::int32_t longitude = 0;
  std::int32_t latitude = 0;
  std::int32_t heading = 0;
  std::int32_t satellite_position = no_satellite;
  bool tx_allowed = false;
  std::uint32_t acu_state = 0;
  std::uint8_t status_length = 0;
  std::array<std::uint8_t, status_capacity> modem_status{};

  void encode(io::little_endian::output_stream& out) const;
  static tracking_entry decode(io::little_endian::input_stream& in);
  void write_wire(io::packet::output_stream& out) const;
};

}  // namespace kvnd
