#include "daemon/upload/md5_digest.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "daemon/upload/libcrypto.h"

namespace kvnd {

namespace {

using digest_context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The digest of the file by the algorithm; failures say "<name> digest failed".
std::vector<unsigned char> digest_of(io::binary::file_stream& file, const EVP_MD* (*algorithm)(), const char* name) {
  const libcrypto_functions& lib = libcrypto();
  const std::string failed = std::string(name) + " digest failed";
  const auto check = [&](int result) {
    if (result != 1) throw std::runtime_error(failed);
  };
  digest_context context(lib.md_ctx_new(), lib.md_ctx_free);
  if (!context) throw std::runtime_error(failed);
  check(lib.digest_init(context.get(), algorithm(), nullptr));
  file.seek(0);
  char block[4096];
  while (const std::size_t got = file.read_some(block, sizeof block)) {
    check(lib.digest_update(context.get(), block, got));
  }
  file.seek(0);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  check(lib.digest_final(context.get(), digest, &size));
  return {digest, digest + size};
}

}  // namespace

std::string md5_hex(io::binary::file_stream& file) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : digest_of(file, libcrypto().md5, "MD5")) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

tarv::package::sha256_digest sha256_of(io::binary::file_stream& file) {
  const std::vector<unsigned char> digest = digest_of(file, libcrypto().sha256, "SHA-256");
  tarv::package::sha256_digest result{};
  if (digest.size() != result.size()) throw std::runtime_error("SHA-256 digest failed");
  std::copy(digest.begin(), digest.end(), result.begin());
  return result;
}

}  // namespace kvnd
