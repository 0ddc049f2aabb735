/*
 * Turns event and tracking records into text lines for the comma-separated logs. A tracking line
 * is the time, a position group and a modem group, and each group fills its columns with N/A when
 * the record marks it as not valid. The modem group picks a set of tables by model, reads the raw
 * status block into transmit and receive values and formats both directions through the same
 * function. Codes outside a table become a fallback text, while values needed for a calculation
 * throw, which tracking_csv_line turns into an error line.
 */
#include "transfer/log_csv.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "transfer/modem_status.h"

namespace editor {

namespace {

// Stands in a column whose code is missing or has no name, so the columns after it keep their
// places.
const char* const invalid = "(Invalid)";

// The name of a table code; tables may have unnamed entries at their end.
template <std::size_t N>
std::string name_in(const std::array<const char*, N>& table, std::optional<unsigned> code) {
  // Entries not given in an initializer are null pointers, hence the third test: FEC type 3 of the
  // MDX80 is within the array's nine entries but unnamed, and gives "(Invalid)".
  return code && *code < N && table[*code] != nullptr ? table[*code] : invalid;
}

// "N/A, " repeated.
std::string not_available(unsigned count) {
  std::string out;
  for (unsigned i = 0; i < count; ++i) out += "N/A, ";
  return out;
}

template <class... Args>
std::string format(const char* pattern, Args... args) {
  // snprintf never writes past the buffer and cuts longer text to 63 characters; the numbers
  // formatted in this file are shorter than that.
  char text[64];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

// Events.

constexpr std::array<const char*, 5> severity_names{"Fatal", "Major", "Minor", "Warning", "Info"};
constexpr std::array<const char*, 5> category_names{"System", "Map", "ACU", "Modem", "Config"};

// Tracking: the position group.

constexpr std::array<const char*, 5> acu_names{"ON-Tracking", "Off-Searching", "Off-Antenna Blockage",
                                               "Off-ACU Failure", "Off-Unspecified"};

// Takes millionths of a degree, negative for west: -30000000 gives "30.0W" and 0 gives "0.0E".
// Widening to 64 bits first matters because the lowest 32-bit value has no positive counterpart in
// 32 bits.
std::string satellite(std::int32_t position) {
  const std::int64_t wide = position;
  const std::int64_t size = wide < 0 ? -wide : wide;
  return format("%.1f", static_cast<double>(size) / 1e6) + (wide < 0 ? "W" : "E");
}

// Reads the state as signed and clamps it to the table, so the index is always in range: 7 becomes
// 4, and 0xFFFFFFFF, read as -1, becomes 0.
std::string acu_status(std::uint32_t state) {
  const auto value = static_cast<std::int32_t>(state);
  const std::size_t index = value < 0 ? 0 : value > 4 ? 4 : static_cast<std::size_t>(value);
  return acu_names[index];
}

// Gives five columns, matching the five N/A of the invalid case, and ends with a separator because
// the modem group is appended directly.
std::string position_group(const tracking_record& r) {
  if (!r.position_valid()) return not_available(5);
  return format("%.6f,%.6f", r.longitude / 1e6, r.latitude / 1e6) + ", " + satellite(r.satellite_position) + ", " +
         (r.tx_allowed ? "true" : "false") + ", " + acu_status(r.acu_state) + ", ";
}

// Tracking: the modem group, by model.

struct code_rate {
  unsigned numerator;
  unsigned denominator;
};

// The codes in the status block index these arrays, so the order of entries must not change.
// fec_rates and code_rates run in parallel where both are filled: entry 6 of the MDX50 is "21/44"
// in one and {21, 44} in the other.
struct model_tables {
  std::array<const char*, 9> fec_types;
  std::array<const char*, 23> fec_rates;
  std::array<code_rate, 9> code_rates;  // {0, 0}: no entry
  bool round;  // the computed symbol rate is rounded, else truncated
};

const model_tables mdx50_tables{
    {"None", "Viterbi", "Turbo", "Sequential"},
    {"1/1", "1/2", "3/4", "7/8", "2/3", "5/6", "21/44", "5/16", "17/18"},
    {{{1, 1}, {1, 2}, {3, 4}, {7, 8}, {2, 3}, {5, 6}, {21, 44}, {5, 16}, {17, 18}}},
    true};

const model_tables mdx30_tables{
    {"None", "Viterbi", "Viterbi+RS", "Sequential", "Sequential+RS", "TCM+RS", "Turbo"},
    {"5/16", "21/44", "1/2", "2/3", "3/4", "7/8", ".95", "1/1"},
    {{{5, 16}, {21, 44}, {1, 2}, {2, 3}, {3, 4}, {7, 8}, {19, 20}, {1, 1}}},
    false};

// With no code rates, a symbol rate cannot be computed for this model: a direction without its own
// bandwidth makes symbol_rate throw.
const model_tables mdx80_tables{
    {"None", "VersaFEC", "DVB2"},
    {"1/2",  "1/3",  "1/4",  "2/3",  "2/5",  "3/4",  "3/5",  "4/5",  "5/6",  "8/9",  "9/10", ".488",
     ".533", ".631", ".706", ".803", ".642", ".711", ".731", ".780", ".829", ".853", "Unknown"},
    {},
    false};

constexpr std::array<const char*, 6> modulation_names{"BPSK", "QPSK", "OQPSK", "8PSK", "16QAM", "8QAM"};
// Parallel to modulation_names; a new modulation needs an entry in both.
constexpr std::array<unsigned, 6> bits_per_symbol{1, 2, 2, 3, 4, 3};

std::string frequency(std::uint32_t hz) { return format("%.3fGHz", hz / 1e9); }
std::string bandwidth(std::uint64_t hz) { return format("%.3fKHz", static_cast<double>(hz) / 1e3); }

// The symbol rate of a direction whose block carries none.
std::uint64_t symbol_rate(const modem_direction& d, const model_tables& tables) {
  // The modulation must be checked before it indexes bits_per_symbol below. The FEC test also
  // refuses a zero numerator, which keeps the divisor from being zero.
  if (!d.modulation || *d.modulation >= bits_per_symbol.size()) throw std::runtime_error("Unsupported Modulation");
  const unsigned index = d.fec_rate.value_or(0);
  if (!d.fec_rate || index >= tables.code_rates.size() || tables.code_rates[index].numerator == 0) {
    throw std::runtime_error("Unsupported FEC Rate(" + std::to_string(index) + ")");
  }
  const code_rate rate = tables.code_rates[index];
  // Symbol rate is bit rate / (bits per symbol * code rate), kept in 64-bit integers. For QPSK at
  // 3/4 and 1000000 bit/s this is 4000000 / 6: rounding, done by adding half the divisor, gives
  // 666667, truncating gives 666666.
  const std::uint64_t divisor = std::uint64_t{bits_per_symbol[*d.modulation]} * rate.numerator;
  const std::uint64_t dividend = std::uint64_t{d.bit_rate} * rate.denominator;
  return tables.round ? (2 * dividend + divisor) / (2 * divisor) : dividend / divisor;
}

struct direction_columns {
  std::string frequency, bandwidth, alarmed, fec_type, fec_rate, modulation, bit_rate, level, on;
};

direction_columns columns(const modem_direction& d, const model_tables& tables, bool transmit, bool integer_modulation) {
  direction_columns c;
  c.frequency = frequency(d.frequency);
  // The symbol rate is computed only when the block has no bandwidth, so an unsupported modulation
  // or rate does not spoil a line that needs no calculation.
  c.bandwidth = bandwidth(d.bandwidth ? *d.bandwidth : symbol_rate(d, tables));
  c.alarmed = d.alarmed ? "alarmed" : "ok";
  c.fec_type = name_in(tables.fec_types, d.fec_type);
  c.fec_rate = name_in(tables.fec_rates, d.fec_rate);
  if (integer_modulation) {
    // The MDX80 shows the bare code, since modulation_names is not applied to that model.
    c.modulation = d.modulation ? std::to_string(*d.modulation) : invalid;
  } else {
    c.modulation = d.modulation && *d.modulation < modulation_names.size() ? modulation_names[*d.modulation] : invalid;
  }
  c.bit_rate = std::to_string(d.bit_rate);
  c.level = std::to_string(d.level);
  if (transmit) {
    c.on = d.on ? "enabled" : "disabled";
  } else {
    c.on = d.on ? "locked" : "unlocked";
  }
  return c;
}

const model_tables* tables_of(std::uint8_t model) {
  switch (model) {
    case model_mdx30:
      return &mdx30_tables;
    case model_mdx50:
      return &mdx50_tables;
    case model_mdx80:
      return &mdx80_tables;
    default:
      return nullptr;
  }
}

std::string modem_group(const tracking_record& r) {
  // Seventeen N/A with separators and a last one without make the 18 modem columns of the header.
  if (!r.modem_valid()) return not_available(17) + "N/A ";
  const model_tables* tables = tables_of(r.modem_model);
  // For an unknown model the line ends after the position group.
  if (tables == nullptr) return {};
  const modem_values v = read_modem_status(r.modem_model, r.modem_status);
  const bool integer_modulation = r.modem_model == model_mdx80;
  const direction_columns tx = columns(v.tx, *tables, true, integer_modulation);
  const direction_columns rx = columns(v.rx, *tables, false, integer_modulation);
  // The last two columns differ in order, as in the header: level then carrier state for transmit,
  // lock state then level for receive.
  return tx.frequency + ", " + tx.bandwidth + ", " + tx.alarmed + ", " + tx.fec_type + ", " + tx.fec_rate + ", " +
         tx.modulation + ", " + tx.bit_rate + ", " + tx.level + ", " + tx.on + ", " + rx.frequency + ", " +
         rx.bandwidth + ", " + rx.alarmed + "," + rx.fec_type + "," + rx.fec_rate + "," + rx.modulation + "," +
         rx.bit_rate + "," + rx.on + "," + rx.level;
}

}  // namespace

std::string record_time(std::uint32_t seconds) {
  const std::time_t time = seconds;
  std::tm parts{};
  if (::gmtime_r(&time, &parts) == nullptr) throw std::runtime_error("unexpected");
  char text[128];
  // strftime returns 0 when the text does not fit the buffer, whose content is then unspecified,
  // so it must not be returned.
  if (std::strftime(text, sizeof text, "%x %X", &parts) == 0) throw std::runtime_error("unexpected");
  return text;
}

std::string event_csv_header() { return "Time/Date, Severity Level, Category, Description"; }

std::string event_csv_line(const event_record& record) {
  // The fallbacks differ: an unknown severity reads "N/A", while an unknown category is counted as
  // "System".
  const char* severity = record.severity < severity_names.size() ? severity_names[record.severity] : "N/A";
  const char* category = record.category < category_names.size() ? category_names[record.category] : "System";
  return record_time(record.time) + ", " + severity + ", " + category + ", " + record.text;
}

std::string tracking_csv_header() {
  return "Time/Date, Longitude, Latitude, Satellite Position, Tx Enable, ACU Status, Tx Frequency, Tx Bandwidth, "
         "Tx Alarmed, Tx FEC Type, Tx FEC Rate, Tx Modulation, Tx Bit Rate, Tx Power, Tx Carrier, Rx Frequency, "
         "Rx Bandwidth, Rx Alarmed, Rx FEC Type, Rx FEC Rate, Rx Modulation, Rx Bit Rate, Rx Locked, Rx EbNo";
}

std::string tracking_csv_line(const tracking_record& record) {
  // One record that cannot be formatted costs only its own line; the caller can carry on with the
  // next record.
  try {
    return record_time(record.time) + ", " + position_group(record) + modem_group(record);
  } catch (const std::exception& failure) {
    return std::string("Error: ") + failure.what();
  }
}

}  // namespace editor
