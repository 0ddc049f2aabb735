#pragma once
// SHA-256 digests (OpenSSL), as lower-case hexadecimal: how the fleet tells
// whether an item of a configuration changed.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fleet {

std::string sha256_hex(std::span<const std::uint8_t> data);
std::string sha256_hex(std::string_view text);

}  // namespace fleet
