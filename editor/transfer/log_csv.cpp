#include "editor/transfer/log_csv.h"

#include <array>
#include <charconv>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "editor/transfer/modem_status.h"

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

// A line of fields. Its separators stay as the rows have always had them
// (", " mostly, "," in places), so the blank after a comma is the start of
// the next field. A field that holds a comma, a double quote or a line break
// goes in double quotes with its inner quotes doubled (RFC 4180), its leading
// blank inside the quotes: a CSV reader then takes it as one field, with the
// same text its neighbours have. Every other field is written as it is.
class csv_row {
 public:
  explicit csv_row(std::string_view first) { field("", first); }

  // The next field after a separator, "," or ", ".
  csv_row& field(std::string_view separator, std::string_view value) {
    std::string text = separator.empty() ? std::string() : std::string(separator.substr(1));
    text += value;
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
      line_ += separator;
      line_ += value;
      return *this;
    }
    if (!separator.empty()) line_ += ',';
    line_ += '"';
    for (const char c : text) {
      if (c == '"') line_ += '"';
      line_ += c;
    }
    line_ += '"';
    return *this;
  }
  // count fields "N/A", each after ", ".
  csv_row& not_available(unsigned count) {
    for (unsigned i = 0; i < count; ++i) field(", ", "N/A");
    return *this;
  }
  const std::string& line() const { return line_; }

 private:
  std::string line_;
};

// A number with a fixed count of decimals, in the same form whatever the
// process's locale ("%.6f" of the C locale).
std::string fixed(double value, int decimals) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, written.ptr);
}

// Events.

constexpr std::array<const char*, 5> severity_names{"Fatal", "Major", "Minor", "Warning", "Info"};
constexpr std::array<const char*, 5> category_names{"System", "Map", "ACU", "Modem", "Config"};

// Tracking: the position group.

constexpr std::array<const char*, 5> acu_names{"ON-Tracking", "Off-Searching", "Off-Antenna Blockage",
                                               "Off-ACU Failure", "Off-Unspecified"};

std::string satellite(std::int32_t position) {
  const std::int64_t wide = position;
  const std::int64_t size = wide < 0 ? -wide : wide;
  return fixed(static_cast<double>(size) / 1e6, 1) + (wide < 0 ? "W" : "E");
}

// Reads the state as signed and clamps it to the table, so the index is always in range: 7 becomes
// 4, and 0xFFFFFFFF, read as -1, becomes 0.
std::string acu_status(std::uint32_t state) {
  const auto value = static_cast<std::int32_t>(state);
  const std::size_t index = value < 0 ? 0 : value > 4 ? 4 : static_cast<std::size_t>(value);
  return acu_names[index];
}

void position_group(const tracking_record& r, csv_row& row) {
  if (!r.position_valid()) {
    row.not_available(5);
    return;
  }
  row.field(", ", fixed(r.longitude / 1e6, 6))
      .field(",", fixed(r.latitude / 1e6, 6))
      .field(", ", satellite(r.satellite_position))
      .field(", ", r.tx_allowed ? "true" : "false")
      .field(", ", acu_status(r.acu_state));
}

// Tracking: the modem group, by model.

struct code_rate {
  unsigned numerator;
  unsigned denominator;
};

struct model_tables {
  std::array<const char*, 9> fec_types;
  std::array<const char*, 23> fec_rates;
  std::array<code_rate, 9> code_rates;  // {0, 0}: no entry
  bool round;                           // the computed symbol rate is rounded, else truncated
};

const model_tables mdx50_tables{{"None", "Viterbi", "Turbo", "Sequential"},
                                {"1/1", "1/2", "3/4", "7/8", "2/3", "5/6", "21/44", "5/16", "17/18"},
                                {{{1, 1}, {1, 2}, {3, 4}, {7, 8}, {2, 3}, {5, 6}, {21, 44}, {5, 16}, {17, 18}}},
                                true};

const model_tables mdx30_tables{{"None", "Viterbi", "Viterbi+RS", "Sequential", "Sequential+RS", "TCM+RS", "Turbo"},
                                {"5/16", "21/44", "1/2", "2/3", "3/4", "7/8", ".95", "1/1"},
                                {{{5, 16}, {21, 44}, {1, 2}, {2, 3}, {3, 4}, {7, 8}, {19, 20}, {1, 1}}},
                                false};

const model_tables mdx80_tables{
    {"None", "VersaFEC", "DVB2"},
    {"1/2",  "1/3",  "1/4",  "2/3",  "2/5",  "3/4",  "3/5",  "4/5",  "5/6",  "8/9",  "9/10",   ".488",
     ".533", ".631", ".706", ".803", ".642", ".711", ".731", ".780", ".829", ".853", "Unknown"},
    {},
    false};

constexpr std::array<const char*, 6> modulation_names{"BPSK", "QPSK", "OQPSK", "8PSK", "16QAM", "8QAM"};
// Parallel to modulation_names; a new modulation needs an entry in both.
constexpr std::array<unsigned, 6> bits_per_symbol{1, 2, 2, 3, 4, 3};

std::string frequency(std::uint32_t hz) { return fixed(hz / 1e9, 3) + "GHz"; }
std::string bandwidth(std::uint64_t hz) { return fixed(static_cast<double>(hz) / 1e3, 3) + "KHz"; }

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

direction_columns columns(const modem_direction& d, const model_tables& tables, bool transmit,
                          bool integer_modulation) {
  direction_columns c;
  c.frequency = frequency(d.frequency);
  c.bandwidth = bandwidth(d.bandwidth ? *d.bandwidth : symbol_rate(d, tables));
  c.alarmed = d.alarmed ? "alarmed" : "ok";
  c.fec_type = name_in(tables.fec_types, d.fec_type);
  c.fec_rate = name_in(tables.fec_rates, d.fec_rate);
  if (integer_modulation) {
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

void modem_group(const tracking_record& r, csv_row& row) {
  if (!r.modem_valid()) {
    row.not_available(17).field(", ", "N/A ");
    return;
  }
  const model_tables* tables = tables_of(r.modem_model);
  if (tables == nullptr) {
    // The line ends after the position group's separator.
    row.field(", ", "");
    return;
  }
  const modem_values v = read_modem_status(r.modem_model, r.modem_status);
  const bool integer_modulation = r.modem_model == model_mdx80;
  const direction_columns tx = columns(v.tx, *tables, true, integer_modulation);
  const direction_columns rx = columns(v.rx, *tables, false, integer_modulation);
  row.field(", ", tx.frequency)
      .field(", ", tx.bandwidth)
      .field(", ", tx.alarmed)
      .field(", ", tx.fec_type)
      .field(", ", tx.fec_rate)
      .field(", ", tx.modulation)
      .field(", ", tx.bit_rate)
      .field(", ", tx.level)
      .field(", ", tx.on)
      .field(", ", rx.frequency)
      .field(", ", rx.bandwidth)
      .field(", ", rx.alarmed)
      .field(",", rx.fec_type)
      .field(",", rx.fec_rate)
      .field(",", rx.modulation)
      .field(",", rx.bit_rate)
      .field(",", rx.on)
      .field(",", rx.level);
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
  const char* severity = record.severity < severity_names.size() ? severity_names[record.severity] : "N/A";
  const char* category = record.category < category_names.size() ? category_names[record.category] : "System";
  return csv_row(record_time(record.time)).field(", ", severity).field(", ", category).field(", ", record.text).line();
}

std::string tracking_csv_header() {
  return "Time/Date, Longitude, Latitude, Satellite Position, Tx Enable, ACU Status, Tx Frequency, Tx Bandwidth, "
         "Tx Alarmed, Tx FEC Type, Tx FEC Rate, Tx Modulation, Tx Bit Rate, Tx Power, Tx Carrier, Rx Frequency, "
         "Rx Bandwidth, Rx Alarmed, Rx FEC Type, Rx FEC Rate, Rx Modulation, Rx Bit Rate, Rx Locked, Rx EbNo";
}

std::string tracking_csv_line(const tracking_record& record) {
  try {
    csv_row row(record_time(record.time));
    position_group(record, row);
    modem_group(record, row);
    return row.line();
  } catch (const std::exception& failure) {
    return csv_row(std::string("Error: ") + failure.what()).line();
  }
}

}  // namespace editor
