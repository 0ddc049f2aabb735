#pragma once
// A service bound's advanced switching table as its dialogs show it: the
// bandwidth an entry's bit rate needs with its modulation and coding, the
// bit rate that the previous entry's parameters would need for that
// bandwidth (the threshold), and the texts of the rows.
//
// An entry's four codes are its transmit parameters: the code 0xCA, the
// modulation, the FEC rate and the FEC type. The first entry of a table
// holds the default parameters; the others are switching thresholds.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/geo/service_bound_file.h"

namespace editor {

using kvnd::geo::switching_entry;

constexpr std::uint8_t switching_code = 0xCA;

// Positions of the parameters within an entry's codes.
enum switching_parameter : std::size_t { parameter_code, parameter_modulation, parameter_fec_rate, parameter_fec_type };

// The tables, in value order.
std::span<const std::string_view> switching_modulation_texts();
std::span<const std::string_view> switching_fec_rate_texts();
std::span<const std::string_view> switching_fec_type_texts();

// Bit rate 0, QPSK, 3/4, Turbo: the entry of a new table.
switching_entry default_switching_entry();

// Hz: bit rate × code-rate denominator / (bits per symbol × numerator),
// truncated. Fails with "calc_bandwidth_from_bitrate () passed invalid
// parameters" unless there are four parameters, and with "unknown coding
// rate" for a modulation or FEC rate outside the tables.
std::uint64_t calc_bandwidth_from_bitrate(std::uint64_t bit_rate, std::span<const std::uint8_t> parameters);
// The inverse: bit/s that fit the bandwidth, with the same failures.
std::uint64_t calc_bitrate_from_bandwidth(std::uint64_t bandwidth, std::span<const std::uint8_t> parameters);

// "modulation, FEC rate, FEC type", "N/A" for a value outside its table.
// Fails with "invalid extra data" unless there are four parameters.
std::string switching_parameter_text(std::span<const std::uint8_t> parameters);

// By bit rate, ascending; equal bit rates keep their order.
void sort_switching_table(std::vector<switching_entry>& table);

// The row of entry i (i ≥ 1): "Bit Rate", "Threshold", "Bandwidth" and
// "Additional Transmit Parameters"; a computation that fails shows
// "invalid".
std::array<std::string, 4> switching_row_texts(const std::vector<switching_entry>& table, std::size_t i);

// Bit rates in the entry dialog: "%.3fKbps" of bit/s, read as Kbps × 1000
// + 0.5, truncated.
std::string kbps_text(std::uint64_t bit_rate);
std::uint32_t read_kbps(std::string_view text);

}  // namespace editor
