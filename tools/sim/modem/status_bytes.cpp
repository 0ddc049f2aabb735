#include "tools/sim/modem/status_bytes.h"

#include <strings.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/io/byte_order.h"

namespace modem_sim {

namespace {
// The position in these two tables is the code reported, so the order of the entries must not
// change.
constexpr std::array mdx30_code_rates{"5/16", "21/44", "1/2", "2/3", "3/4", "7/8", "0.95", "1/1"};
constexpr std::array mdx30_modulations{"BPSK", "QPSK", "OQPSK", "8PSK", "16-QAM", "8-QAM"};

template <std::size_t N>
std::uint8_t table_value(const std::array<const char*, N>& table, const std::string& text) {
  for (std::size_t i = 0; i < N; ++i) {
    // Case is ignored: "qpsk" gives 1. A name not in the table gives 0, the same as the first
    // entry.
    if (::strcasecmp(table[i], text.c_str()) == 0) return static_cast<std::uint8_t>(i);
  }
  return 0;
}

// DVB-S2 MODCODs 1 to 28 (ETSI EN 302 307): bits per symbol and code rate.
struct modcod {
  unsigned bits, numerator, denominator;
};
constexpr std::array<modcod, 28> modcods{{
    {2, 1, 4},  {2, 1, 3}, {2, 2, 5},  {2, 1, 2}, {2, 3, 5}, {2, 2, 3}, {2, 3, 4},  {2, 4, 5},  {2, 5, 6}, {2, 8, 9},
    {2, 9, 10}, {3, 3, 5}, {3, 2, 3},  {3, 3, 4}, {3, 5, 6}, {3, 8, 9}, {3, 9, 10}, {4, 2, 3},  {4, 3, 4}, {4, 4, 5},
    {4, 5, 6},  {4, 8, 9}, {4, 9, 10}, {5, 3, 4}, {5, 4, 5}, {5, 5, 6}, {5, 8, 9},  {5, 9, 10},
}};

// Positions of command 0x3A, counted from 0.
constexpr std::size_t rx_frequency0_at = 5;
constexpr std::size_t rx_symbol_rate0_at = 6;
constexpr std::size_t rx_modcod_at = 10;

std::uint64_t scaled(const std::optional<std::string>& value, double scale) {
  // Adding 0.5 before the cut to an integer rounds to the nearest unit, as a product of doubles
  // may end just below the whole number. "1250.5" MHz gives 1250500000; a missing value gives 0.
  return value ? static_cast<std::uint64_t>(std::atof(value->c_str()) * scale + 0.5) : 0;
}

// Writes big-endian fields at fixed offsets of the status bytes.
class layout {
 public:
  explicit layout(std::size_t size) : bytes_(size, 0) {}
  void u8(std::size_t at, std::uint8_t value) { bytes_[at] = value; }
  void s16(std::size_t at, std::int16_t value) { io::store<std::endian::big>(&bytes_[at], value); }
  void u32(std::size_t at, std::uint64_t value) {
    io::store<std::endian::big>(&bytes_[at], static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                                 value, std::numeric_limits<std::uint32_t>::max())));
  }
  bytes take() { return std::move(bytes_); }

 private:
  bytes bytes_;
};

std::uint8_t codes(std::uint8_t rate, std::uint8_t modulation) {
  // Rate in the low four bits, modulation in the next three; bit 7 stays free, and MDX30 puts its
  // carrier and lock flags there. Rate 4 with modulation 1 gives 0x14, or 0x94 with the carrier
  // on.
  return static_cast<std::uint8_t>((rate & 0x0F) | (modulation & 0x07) << 4);
}

bytes mdx30(const link_values& v) {
  layout s(status_length(model::mdx30));
  s.u8(2, static_cast<std::uint8_t>(codes(v.tx_code_rate, v.tx_modulation) | (v.carrier ? 0x80 : 0)));
  s.u8(3, static_cast<std::uint8_t>(codes(v.rx_code_rate, v.rx_modulation) | (v.rx_locked ? 0x80 : 0)));
  s.u8(4, 0x21);  // Tx and Rx FEC types
  s.u32(8, v.tx_frequency);
  s.s16(12, v.tx_power);
  s.u32(14, v.tx_bit_rate);
  s.u32(20, v.rx_frequency);
  s.u32(24, v.rx_bit_rate);
  s.u8(29, v.rx_locked ? v.rx_level : 0);
  return s.take();
}

bytes mdx50(const link_values& v) {
  layout s(status_length(model::mdx50));
  s.u8(2, codes(v.tx_code_rate, v.tx_modulation));
  s.u8(3, codes(v.rx_code_rate, v.rx_modulation));
  s.u8(4, 0x21);
  s.u8(5, v.carrier ? 0x01 : 0x00);
  s.u32(6, v.tx_frequency);
  s.s16(10, v.tx_power);
  s.u32(12, v.tx_bit_rate);
  s.u32(16, v.rx_frequency);
  s.u32(20, v.rx_bit_rate);
  // 255 means no lock here, so a locked level stops at 254.
  s.u8(25, v.rx_locked ? std::min<std::uint8_t>(v.rx_level, 254) : 0xFF);
  return s.take();
}

bytes mdx80(const link_values& v) {
  layout s(status_length(model::mdx80));
  s.u8(13, v.carrier ? 1 : 0);
  s.u8(14, v.tx_table_index);
  s.u32(15, v.tx_frequency);
  s.u32(19, v.tx_bandwidth);
  s.u32(23, v.tx_bit_rate);
  s.s16(27, v.tx_power);
  s.u8(29, v.rx_locked ? 1 : 0);
  s.u8(30, v.rx_modcod);
  s.u32(31, v.rx_frequency);
  s.u32(35, v.rx_bandwidth);
  s.u32(39, v.rx_bit_rate);
  // Lock has its own byte at 29, so a level of 0 is not ambiguous.
  s.s16(43, static_cast<std::int16_t>(v.rx_locked ? v.rx_level : 0));
  return s.take();
}
}  // namespace

link_values configured_link(model m, const std::vector<setting>& settings) {
  const bool mdx30 = m == model::mdx30;
  const auto value = [&](const char* key) { return find_setting(settings, key); };
  const auto code = [&](const char* key, const auto& table) -> std::uint8_t {
    const auto text = value(key);
    if (!text) return 0;
    // MDX30 text is looked up by name; for the other models the text already is the number. With
    // the default configurations a Tx code rate of "3/4" becomes 4 and one of "2" stays 2.
    return mdx30 ? table_value(table, *text) : static_cast<std::uint8_t>(std::atoi(text->c_str()));
  };
  link_values v;
  v.tx_frequency = scaled(value("SKHS_TX_FREQ#0"), mdx30 ? 1e6 : 1);
  v.rx_frequency = scaled(value("SKHS_RX_FREQ#0"), mdx30 ? 1e6 : 1);
  v.tx_bit_rate = scaled(value("SKHS_TX_DATA_RATE#0"), mdx30 ? 1e3 : 1);
  v.rx_bit_rate = scaled(value("SKHS_RX_DATA_RATE#0"), mdx30 ? 1e3 : 1);
  v.tx_code_rate = code("SKHS_TX_CODE_RATE#0", mdx30_code_rates);
  v.tx_modulation = code("SKHS_TX_MODULATION#0", mdx30_modulations);
  v.rx_code_rate = code("SKHS_RX_CODE_RATE#0", mdx30_code_rates);
  v.rx_modulation = code("SKHS_RX_MODULATION#0", mdx30_modulations);
  return v;
}

mdx80_programming default_mdx80_programming(std::uint32_t area) {
  mdx80_programming values{};
  values[0] = area;
  values[rx_frequency0_at] = 1150000000;
  values[rx_symbol_rate0_at] = 4096000;
  values[rx_modcod_at] = 4;
  return values;
}

link_values programmed_link(const mdx80_programming& values) {
  link_values v;
  v.rx_frequency = values[rx_frequency0_at];
  v.rx_bandwidth = values[rx_symbol_rate0_at];
  const std::uint32_t number = values[rx_modcod_at];
  v.rx_modcod = static_cast<std::uint8_t>(std::min<std::uint32_t>(number, 255));
  if (number >= 1 && number <= modcods.size()) {
    const modcod& m = modcods[number - 1];
    v.rx_bit_rate = std::uint64_t{values[rx_symbol_rate0_at]} * m.bits * m.numerator / m.denominator;
  }
  v.tx_frequency = 1250000000;
  v.tx_bit_rate = 512000;
  v.tx_bandwidth = 640000;
  v.tx_table_index = 1;
  return v;
}

bytes status_bytes(model m, const link_values& link) {
  switch (m) {
    case model::mdx30:
      return mdx30(link);
    case model::mdx50:
      return mdx50(link);
    case model::mdx80:
      return mdx80(link);
  }
  return {};
}

}  // namespace modem_sim
