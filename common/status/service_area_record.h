#pragma once
// One row of the unit's service area table as its commands give it (0xCE
// lists them, 0xCF reads one): big-endian integers, texts with their
// 32-bit lengths, two reserved words that readers skip.

#include <cstdint>
#include <string>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"

namespace kvnd::status {

struct service_area_record {
  std::uint32_t id = 0;
  std::uint32_t frequency = 0, bandwidth = 0;  // Hz
  std::int32_t orbital_position = 0;           // millionths of a degree, east positive
  std::int32_t polarization = 0;
  std::string description, options;
  std::int32_t frequency_band = 0;

  friend bool operator==(const service_area_record&, const service_area_record&) = default;
};

service_area_record read_service_area_record(io::packet::input_stream& in);
// As the unit writes it (for simulated units).
void write_service_area_record(io::packet::output_stream& out, const service_area_record& a);

}  // namespace kvnd::status
