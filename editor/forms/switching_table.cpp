/*
 * Converts between bit rate and bandwidth from an entry's modulation and FEC rate, and builds the
 * texts of the table's rows. Both conversions get their factors from coding_of, which rejects bad
 * parameters before a table is indexed. A row's threshold chains the two: the entry's own codes
 * give a bandwidth, and the previous entry's codes turn that into a bit rate. Failures travel as
 * exceptions and become "invalid" in the cell concerned.
 */
#include "editor/forms/switching_table.h"

#include <algorithm>
#include <stdexcept>

#include "editor/forms/form_numbers.h"

namespace editor {

namespace {

// The stored value is the position in these lists, so reordering them would change what existing
// entries mean. The default codes 1, 4 and 6 pick "QPSK", "3/4" and "Turbo".
constexpr std::array<std::string_view, 6> modulations{"BPSK", "QPSK", "OQPSK", "8PSK", "16-QAM", "8-QAM"};
constexpr std::array<std::string_view, 8> fec_rates{"5/16", "21/44", "1/2", "2/3", "3/4", "7/8", "19/20", "1/1"};
constexpr std::array<std::string_view, 7> fec_types{"None",          "Viterbi", "Viterbi+RS", "Sequential",
                                                    "Sequential+RS", "TCM+RS",  "Turbo"};

// Runs parallel to modulations: position 4, "16-QAM", carries 4 bits.
constexpr std::array<unsigned, 6> bits_per_symbol{1, 2, 2, 3, 4, 3};

struct code_rate {
  unsigned numerator;
  unsigned denominator;
};

// The same rates as fec_rates in the same order, as numbers; the two must change together.
constexpr std::array<code_rate, 8> code_rates{{{5, 16}, {21, 44}, {1, 2}, {2, 3}, {3, 4}, {7, 8}, {19, 20}, {1, 1}}};

struct coding {
  unsigned bits;
  code_rate rate;
};

// The FEC type is not consulted, so an entry with an unknown type still gets its bandwidth.
coding coding_of(std::span<const std::uint8_t> parameters) {
  if (parameters.size() != 4) throw std::runtime_error("calc_bandwidth_from_bitrate () passed invalid parameters");
  const std::uint8_t modulation = parameters[parameter_modulation];
  const std::uint8_t fec_rate = parameters[parameter_fec_rate];
  if (modulation >= bits_per_symbol.size() || fec_rate >= code_rates.size()) {
    throw std::runtime_error("unknown coding rate");
  }
  return {bits_per_symbol[modulation], code_rates[fec_rate]};
}

template <std::size_t N>
std::string_view text_or_na(const std::array<std::string_view, N>& table, std::uint8_t value) {
  return value < N ? table[value] : std::string_view("N/A");
}

// Three decimals keep the last unit visible: 1544001 shows as 1544.001.
std::string kilo(std::uint64_t value, const char* unit) {
  return fixed_text(static_cast<double>(value) / 1000.0, 3) + unit;
}

// Takes a callable instead of a finished text, so that the computation runs inside the try.
template <class F>
std::string or_invalid(F compute) {
  try {
    return compute();
  } catch (const std::exception&) {
    return "invalid";  // shown in the cell; the table stays as it is
  }
}

}  // namespace

std::span<const std::string_view> switching_modulation_texts() { return modulations; }
std::span<const std::string_view> switching_fec_rate_texts() { return fec_rates; }
std::span<const std::string_view> switching_fec_type_texts() { return fec_types; }

switching_entry default_switching_entry() { return {0, {switching_code, 1, 4, 6}}; }

std::uint64_t calc_bandwidth_from_bitrate(std::uint64_t bit_rate, std::span<const std::uint8_t> parameters) {
  const coding c = coding_of(parameters);
  // Multiplies first so that the division truncates just once. 1000000 bit/s with QPSK 3/4 is
  // 1000000 × 4 / (2 × 3) = 666666 Hz.
  return bit_rate * c.rate.denominator / (std::uint64_t{c.bits} * c.rate.numerator);
}

std::uint64_t calc_bitrate_from_bandwidth(std::uint64_t bandwidth, std::span<const std::uint8_t> parameters) {
  const coding c = coding_of(parameters);
  // Truncates as well, so a round trip can come back lower: 666666 Hz with QPSK 3/4 gives 999999
  // bit/s.
  return bandwidth * c.bits * c.rate.numerator / c.rate.denominator;
}

std::string switching_parameter_text(std::span<const std::uint8_t> parameters) {
  if (parameters.size() != 4) throw std::runtime_error("invalid extra data");
  return std::string(text_or_na(modulations, parameters[parameter_modulation])) + ", " +
         std::string(text_or_na(fec_rates, parameters[parameter_fec_rate])) + ", " +
         std::string(text_or_na(fec_types, parameters[parameter_fec_type]));
}

void sort_switching_table(std::vector<switching_entry>& table) {
  // Stability matters for the leading default entry: with bit rate 0 it stays ahead of a later
  // entry that also has 0.
  std::stable_sort(table.begin(), table.end(),
                   [](const switching_entry& a, const switching_entry& b) { return a.bit_rate < b.bit_rate; });
}

std::array<std::string, 4> switching_row_texts(const std::vector<switching_entry>& table, std::size_t i) {
  // A bad index throws here, outside or_invalid, and so reaches the caller.
  const switching_entry& entry = table.at(i);
  // Deferred, so that a failure happens inside the cell that asks for the bandwidth and leaves the
  // other cells intact.
  const auto bandwidth = [&entry] { return calc_bandwidth_from_bitrate(entry.bit_rate, entry.codes); };
  // If the entry needs 666666 Hz and the previous one is BPSK 1/2, the threshold is 333.333Kbps.
  // For entry 0 the index i - 1 wraps round, at() throws, and the threshold reads "invalid".
  return {kbps_text(entry.bit_rate),
          or_invalid([&] { return kilo(calc_bitrate_from_bandwidth(bandwidth(), table.at(i - 1).codes), "Kbps"); }),
          or_invalid([&] { return kilo(bandwidth(), "KHz"); }),
          or_invalid([&] { return switching_parameter_text(entry.codes); })};
}

std::string kbps_text(std::uint64_t bit_rate) { return kilo(bit_rate, "Kbps"); }

// The added half guards against a product just below a whole number. Clamping comes before the
// cast, so a negative entry gives 0 and a huge one 4294967295 instead of wrapping.
std::uint32_t read_kbps(std::string_view text) {
  // The field holds an unsigned 32-bit bit rate.
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(truncate64(leading_real(text) * 1000 + 0.5), 0, 0xFFFFFFFF));
}

}  // namespace editor
