#pragma once
// The rows of the console's list pages: events, tracking records and
// service areas as the daemon sends them, and the texts of their columns.

#include <cstdint>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/status/service_area_record.h"

namespace kvnd {

struct event_entry {
  std::uint32_t time = 0;
  std::uint8_t severity = 0;
  std::uint8_t category = 0;
  std::string text;
};

struct tracking_record {
  std::uint8_t flags = 0;
  std::uint8_t modem_model = 0;
  std::uint32_t time = 0;
  std::int32_t longitude = 0, latitude = 0, heading = 0;
  std::int32_t satellite_position = 0;
  bool transmit = false;
  std::uint32_t acu_state = 0;
  std::vector<std::uint8_t> modem_status;
};

using service_area_entry = status::service_area_record;

event_entry read_event(io::packet::input_stream& in);
tracking_record read_tracking_record(io::packet::input_stream& in);
service_area_entry read_service_area(io::packet::input_stream& in);

// "Time", "Level", "Category", "Description".
std::vector<std::string> event_row(const event_entry& e);
// "Time", "Position", "Sat Pos", "Carrier", "Tx State", "Acu State". A
// failure while the row is built shows in "Position".
std::vector<std::string> tracking_row(const tracking_record& r);
// The "Carrier" column from the modem's status bytes by modem model.
std::string carrier_text(std::uint8_t model, const std::vector<std::uint8_t>& status);
// "Id", "Sat Pos", "Tx Pol", "Carrier", "Description", "Frequency Bands",
// "Optional Settings".
std::vector<std::string> service_area_row(const service_area_entry& a, bool current);

}  // namespace kvnd
