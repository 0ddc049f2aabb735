/*
 * Decodes event and tracking records from the daemon's stream and turns them, along with service
 * areas, into column texts. The readers take the fields in wire order, and the row builders work
 * on the filled structs without touching the stream. The carrier column needs the most work: the
 * modem model decides where the values lie in the raw status bytes and whether the symbol rate
 * must be computed from the data rate.
 */
#include "console/log_rows.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "console/status_report.h"

namespace kvnd {

namespace {

struct code_rate {
  std::uint64_t numerator;
  std::uint64_t denominator;
};

// Builds a new stream over the whole block on each call, so the offset counts from the first
// status byte and calls may come in any order.
std::uint32_t be32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  io::packet::input_stream in(bytes.data(), bytes.size());
  in.skip(offset);
  return in.read<std::uint32_t>();
}

std::uint8_t byte_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  if (offset >= bytes.size()) throw io::underflow();
  return bytes[offset];
}

// The same code means different rates in the two tables: code 2 is 1/2 for model 52 and 3/4
// otherwise. The size is chosen along with the table, so code 8 is valid only in the second one.
code_rate rate_of(std::uint8_t model, unsigned code) {
  static const code_rate mdx30[] = {{5, 16}, {21, 44}, {1, 2}, {2, 3}, {3, 4}, {7, 8}, {19, 20}, {1, 1}};
  static const code_rate mdx50[] = {{1, 1}, {1, 2}, {3, 4}, {7, 8}, {2, 3}, {5, 6}, {21, 44}, {5, 16}, {17, 18}};
  const code_rate* table = model == 52 ? mdx30 : mdx50;
  const unsigned size = model == 52 ? std::size(mdx30) : std::size(mdx50);
  if (code >= size) throw std::runtime_error("Unsupported FEC Rate(" + std::to_string(code) + ")");
  return table[code];
}

// The codes do not rise with the bit count: 3 and 5 both carry three bits, and 4 carries four.
// Codes 6 and 7 fit the three-bit field but throw.
std::uint64_t bits_per_symbol(unsigned modulation) {
  switch (modulation) {
    case 0:
      return 1;
    case 1:
    case 2:
      return 2;
    case 3:
    case 5:
      return 3;
    case 4:
      return 4;
    default:
      throw std::runtime_error("Unsupported Modulation");
  }
}

std::string carrier(double frequency, double symbol_rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3fGHz %.3fKHz", frequency / 1e9, symbol_rate / 1000);
  return text;
}

std::string satellite_text(std::int32_t position) {
  char text[32];
  // The position is in millionths with west negative, so -101000000 reads "101.0W". std::llabs
  // widens first, which keeps the most negative 32-bit value from overflowing.
  std::snprintf(text, sizeof text, "%.1f%c", static_cast<double>(std::llabs(position)) / 1e6, position < 0 ? 'W' : 'E');
  return text;
}

std::string acu_state_text(std::uint32_t state) {
  switch (state) {
    case 0:
      return "ON-Tracking";
    case 1:
      return "Off-Searching";
    case 2:
      return "Off-Antenna Blockage";
    case 3:
      return "Off-ACU Failure";
    default:
      return "Off-Unspecified";
  }
}

// The lowest 32-bit value marks a record without a satellite; tracking_row tests for it before
// formatting.
constexpr std::int32_t no_satellite = static_cast<std::int32_t>(0x80000000);
constexpr std::uint8_t position_valid = 1;
constexpr std::uint8_t modem_valid = 2;

}  // namespace

event_entry read_event(io::packet::input_stream& in) {
  event_entry e;
  e.time = in.read<std::uint32_t>();
  e.severity = in.read<std::uint8_t>();
  e.category = in.read<std::uint8_t>();
  e.text = in.read_text();
  return e;
}

// The order of the reads is the record's layout, so a field moved here shifts everything after it.
tracking_record read_tracking_record(io::packet::input_stream& in) {
  tracking_record r;
  r.flags = in.read<std::uint8_t>();
  r.modem_model = in.read<std::uint8_t>();
  r.time = in.read<std::uint32_t>();
  r.longitude = in.read<std::int32_t>();
  r.latitude = in.read<std::int32_t>();
  r.heading = in.read<std::int32_t>();
  in.skip(4);  // reserved
  r.satellite_position = in.read<std::int32_t>();
  r.transmit = in.read<bool>();
  r.acu_state = in.read<std::uint32_t>();
  // A one-byte length comes before the status block, which therefore holds at most 255 bytes. The
  // vector must have its size before read_bytes fills it.
  r.modem_status.resize(in.read<std::uint8_t>());
  in.read_bytes(r.modem_status.data(), r.modem_status.size());
  return r;
}

service_area_entry read_service_area(io::packet::input_stream& in) { return status::read_service_area_record(in); }

std::vector<std::string> event_row(const event_entry& e) {
  static const char* const levels[] = {"Fatal", "Major", "Minor", "Warning", "Info"};
  static const char* const categories[] = {"System", "Map", "ACU", "Modem", "Config"};
  // Codes beyond the tables get a fallback text instead of an index past the end: "N/A" for the
  // level, "System" for the category.
  return {utc_text(e.time), e.severity < std::size(levels) ? levels[e.severity] : "N/A",
          e.category < std::size(categories) ? categories[e.category] : "System", e.text};
}

std::string carrier_text(std::uint8_t model, const std::vector<std::uint8_t>& status) {
  // This model's block is read as a ready frequency and symbol rate, with no coding byte. Models
  // other than 52, 58 and 59 give an empty column.
  if (model == 59) return carrier(be32_at(status, 15), be32_at(status, 19));
  if (model != 52 && model != 58) return {};
  const std::uint8_t coding = byte_at(status, 2);
  // The low four bits pick the code rate and the next three the modulation; the top bit is
  // ignored. For example, 0x12 is rate code 2 with modulation 1.
  const code_rate rate = rate_of(model, coding & 0x0F);
  const std::uint64_t bits = bits_per_symbol((coding >> 4) & 0x07);
  const std::uint32_t frequency = be32_at(status, model == 52 ? 8 : 6);
  const std::uint64_t data_rate = be32_at(status, model == 52 ? 14 : 12);
  // A data rate of 3000000 at rate 3/4 with two bits per symbol gives 3000000 * 4 / (2 * 3) =
  // 2000000, shown as "2000.000KHz". The product is taken in 64 bits because a 32-bit rate times
  // the denominator could overflow.
  const std::uint64_t symbol_rate = data_rate * rate.denominator / (bits * rate.numerator);
  return carrier(frequency, static_cast<double>(symbol_rate));
}

std::vector<std::string> tracking_row(const tracking_record& r) {
  std::vector<std::string> row(6);
  row[0] = utc_text(r.time);
  row[1] = (r.flags & position_valid) != 0 ? position_text(r.longitude, r.latitude) : "n/a";
  // Without this flag the transmit and ACU columns are blanked too, not just the modem's own.
  if ((r.flags & modem_valid) == 0) {
    row[2] = row[3] = row[4] = row[5] = "n/a";
    return row;
  }
  try {
    row[2] = r.satellite_position == no_satellite ? "n/a" : satellite_text(r.satellite_position);
    row[3] = carrier_text(r.modem_model, r.modem_status);
    row[4] = r.transmit ? "Enabled" : "Disabled";
    row[5] = acu_state_text(r.acu_state);
  } catch (const std::exception& e) {
    // The error replaces the position. Columns filled before the throw stay and later ones remain
    // empty: a bad modulation code keeps "Sat Pos" but leaves "Carrier", "Tx State" and "Acu
    // State" blank.
    row[1] = e.what();  // the row shows what it could not read
  }
  return row;
}

std::vector<std::string> service_area_row(const service_area_entry& a, bool current) {
  static const char* const polarizations[] = {"None", "Horizontal", "Vertical"};
  static const char* const bands[] = {"C-Band", "X-Band", "Ku-Band", "Ka-Band"};
  char satellite[32], carrier_column[64];
  std::snprintf(satellite, sizeof satellite, "%.1f%c", static_cast<double>(std::llabs(a.orbital_position)) / 1e6,
                a.orbital_position < 0 ? 'W' : 'E');
  std::snprintf(carrier_column, sizeof carrier_column, "%.3fGHz %dKHz", a.frequency / 1e9,
                static_cast<int>(a.bandwidth / 1000));
  // Both ends are tested before the value is used as an index, and a value outside the table gets
  // a fixed text.
  const bool known_polarization = a.polarization >= 0 && a.polarization < 3;
  const bool known_band = a.frequency_band >= 0 && a.frequency_band < 4;
  return {std::to_string(a.id) + (current ? "*" : ""),
          satellite,
          known_polarization ? polarizations[a.polarization] : "(Invalid)",
          carrier_column,
          a.description,
          known_band ? bands[a.frequency_band] : "Unknown",
          a.options};
}

}  // namespace kvnd
