#include "upload/md5_digest.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace kvnd {

namespace {
using digest_context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

void check(int result) {
  if (result != 1) throw std::runtime_error("MD5 digest failed");
}
}  // namespace

std::string md5_hex(io::binary::file_stream& file) {
  digest_context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context) throw std::runtime_error("MD5 digest failed");
  check(EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr));
  file.seek(0);
  char block[4096];
  while (const std::size_t got = file.read_some(block, sizeof block)) {
    check(EVP_DigestUpdate(context.get(), block, got));
  }
  file.seek(0);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  check(EVP_DigestFinal_ex(context.get(), digest, &size));
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace kvnd
