#pragma once
// Bytes as text of two hexadecimal digits each.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// Upper-case digits.
std::string to_hex_text(std::span<const std::uint8_t> data);
// Either case. Fails with "invalid hex data" for an odd length or a pair that
// is not a hexadecimal byte.
std::vector<std::uint8_t> from_hex_text(std::string_view text);

}  // namespace editor
