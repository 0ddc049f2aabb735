#pragma once
// The unit's log records as the read commands and the downloaded log files
// carry them (integers big-endian).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace editor {

struct event_record {
  std::uint32_t time = 0;  // seconds since 1970-01-01 UTC
  std::uint8_t severity = 0;
  std::uint8_t category = 0;
  std::string text;
};

struct tracking_record {
  std::uint8_t flags = 0;        // bit 0: position valid, bit 1: modem status valid
  std::uint8_t modem_model = 0;  // 52 MDX30, 58 MDX50, 59 MDX80
  std::uint32_t time = 0;
  std::int32_t longitude = 0;  // millionths of a degree, east positive
  std::int32_t latitude = 0;
  std::int32_t heading = 0;
  std::int32_t satellite_position = 0;
  bool tx_allowed = false;
  std::uint32_t acu_state = 0;
  std::vector<std::uint8_t> modem_status;

  bool position_valid() const { return (flags & 0x01) != 0; }
  bool modem_valid() const { return (flags & 0x02) != 0; }
};

// One record; io::underflow when the bytes end first.
event_record read_event_record(io::packet::input_stream& in);
tracking_record read_tracking_record(io::packet::input_stream& in);

// A log as the file transfer brings it ("eventlog", "trackinglog"): the
// record count, then the records from the oldest. Calls each with the
// stream at every record in turn and returns the count; io::underflow when
// the file ends before the records it counts.
std::uint32_t read_log_file(std::span<const std::uint8_t> file,
                            const std::function<void(io::packet::input_stream&)>& each);

// The same wire forms written, as a unit sends them (for simulated units);
// io::overflow when they do not fit.
void write_event_record(io::packet::output_stream& out, const event_record& record);
void write_tracking_record(io::packet::output_stream& out, const tracking_record& record);

}  // namespace editor
