/*
 * Hashes bytes with OpenSSL and writes them as hexadecimal; the text and set forms both end in the
 * byte form.
 */
#include "fleet/config/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace fleet {

std::string sha256_hex(std::span<const std::uint8_t> data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so the byte 0x3A gives "3a".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string sha256_hex(std::string_view text) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string set_digest(const std::map<std::string, std::string>& items) {
  if (items.empty()) return {};
  std::string text;
  // The map runs in name order, so the order of insertion does not change the digest.
  for (const auto& [name, digest] : items) text += name + "=" + digest + "\n";
  return sha256_hex(text);
}

}  // namespace fleet
