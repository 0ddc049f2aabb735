#include "tools/sim/modem/modem_settings.h"

#include <sstream>

namespace modem_sim {

namespace {
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view extra_prefix = "SK_REG_EXTRA#";
}  // namespace

std::vector<setting> parse_settings(std::string_view text) {
  std::vector<setting> settings;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack its newline; the rest then becomes empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto equals = line.find('=');
    if (trim(line).empty() || trim(line).front() == '#' || equals == std::string_view::npos) continue;
    // Only the first "=" splits, so a value may hold more of them. Trimming also removes the "\r"
    // of files with CRLF line ends.
    settings.push_back({std::string(trim(line.substr(0, equals))), std::string(trim(line.substr(equals + 1)))});
  }
  return settings;
}

std::optional<std::string> find_setting(const std::vector<setting>& settings, std::string_view key) {
  for (const setting& s : settings) {
    // The first of several equal keys wins.
    if (s.key == key) return s.value;
  }
  return std::nullopt;
}

std::map<std::uint8_t, bytes> extras_of(const std::vector<setting>& settings) {
  std::map<std::uint8_t, bytes> extras;
  for (const setting& s : settings) {
    if (!s.key.starts_with(extra_prefix)) continue;
    auto data = decode_hex(s.value);
    // Empty text decodes to an empty byte string, not to a failure, so it is ruled out before
    // front() is read. The number after "#" in the key plays no part: "1F0203" is stored under
    // 0x1F, and a later value with the same first byte replaces it.
    if (data && !data->empty()) extras[data->front()] = std::move(*data);
  }
  return extras;
}

std::optional<bytes> decode_hex(std::string_view text) {
  // An odd digit count can't form whole bytes. Otherwise each pair is one byte: "1F" gives 1 << 4
  // | 15 = 31.
  if (text.size() % 2 != 0) return std::nullopt;
  bytes data;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    data.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return data;
}

std::string encode_hex(const bytes& data) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : data) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::string default_configuration(model m, std::uint32_t area) {
  // MDX30 counts frequencies in MHz, rates in kbit/s and names its codes;
  // MDX50 counts in Hz and bit/s and numbers its codes.
  const bool mdx30 = m == model::mdx30;
  // Units and codes must match what configured_link expects of the model: "1250" times 1e6 and
  // "1250000000" times 1 both come out as 1250000000 Hz.
  std::ostringstream text;
  text << "# active configuration\n"
       << area_key(m) << "=" << area << "\n"
       << "STDMA_GROUP_ID#0=1\n"
       << "STDMA_MCAST_IP#0=239.1.0.1\n"
       << "SK_NETWORK_ID#0=0\n"
       << "MCAST_SKM_MGMT_IP_ADDR#0=0.0.0.0\n"
       << "SKHS_TX_FREQ#0=" << (mdx30 ? "1250" : "1250000000") << "\n"
       << "SKHS_TX_DATA_RATE#0=" << (mdx30 ? "2048" : "2048000") << "\n"
       << "SKHS_TX_CODE_RATE#0=" << (mdx30 ? "3/4" : "2") << "\n"
       << "SKHS_TX_MODULATION#0=" << (mdx30 ? "QPSK" : "1") << "\n"
       << "SKHS_RX_FREQ#0=" << (mdx30 ? "1150" : "1150000000") << "\n"
       << "SKHS_RX_DATA_RATE#0=" << (mdx30 ? "4096" : "4096000") << "\n"
       << "SKHS_RX_CODE_RATE#0=" << (mdx30 ? "1/2" : "1") << "\n"
       << "SKHS_RX_MODULATION#0=" << (mdx30 ? "QPSK" : "1") << "\n";
  return text.str();
}

}  // namespace modem_sim
