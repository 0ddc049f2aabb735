#pragma once
// The modem's configuration text: "key=value" lines, of which the unit reads
// the service area and the registration extras ("SK_REG_EXTRA#n", a
// hexadecimal byte string whose first byte is the extra's code).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/modem/modem_model.h"

namespace modem_sim {

using bytes = std::vector<std::uint8_t>;

struct setting {
  std::string key;
  std::string value;
};

// Settings in file order: the text before the first "=" and after it, blanks
// trimmed; empty lines, lines starting with "#" and lines without "=" carry
// none.
std::vector<setting> parse_settings(std::string_view text);
std::optional<std::string> find_setting(const std::vector<setting>& settings, std::string_view key);

// The extras by code; values that are not whole hexadecimal bytes are skipped.
std::map<std::uint8_t, bytes> extras_of(const std::vector<setting>& settings);

std::optional<bytes> decode_hex(std::string_view text);
std::string encode_hex(const bytes& data);

// The configuration a modem of the model starts with when none is given.
std::string default_configuration(model m, std::uint32_t area);

}  // namespace modem_sim
