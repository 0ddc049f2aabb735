#pragma once
// SHA-256 digests (OpenSSL), as lower-case hexadecimal: how the fleet tells
// whether an item of a configuration changed.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace fleet {

std::string sha256_hex(std::span<const std::uint8_t> data);
std::string sha256_hex(std::string_view text);

// The digest of a set of items' digests (name and digest of each, by name):
// equal sets, equal digests. Empty for an empty set.
std::string set_digest(const std::map<std::string, std::string>& items);

}  // namespace fleet
