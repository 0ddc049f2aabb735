#include "daemon/upload/md5_digest.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <memory>
#include <stdexcept>

#include "daemon/core/shared_library.h"

namespace kvnd {

namespace {

#define TARV_TEXT(x) #x
#define TARV_SONAME(version) "libcrypto.so." TARV_TEXT(version)

// OpenSSL's digests, from its library loaded on the first digest: only an
// application update needs them, and the library costs every process that
// maps it over a megabyte of resident memory.
struct evp_functions {
  decltype(&EVP_MD_CTX_new) md_ctx_new;
  decltype(&EVP_MD_CTX_free) md_ctx_free;
  decltype(&EVP_DigestInit_ex) digest_init;
  decltype(&EVP_DigestUpdate) digest_update;
  decltype(&EVP_DigestFinal_ex) digest_final;
  decltype(&EVP_md5) md5;
};

const evp_functions& evp() {
  static const evp_functions functions = [] {
    const shared_library crypto(TARV_SONAME(OPENSSL_SHLIB_VERSION));
    return evp_functions{
        crypto.function<decltype(&EVP_MD_CTX_new)>("EVP_MD_CTX_new"),
        crypto.function<decltype(&EVP_MD_CTX_free)>("EVP_MD_CTX_free"),
        crypto.function<decltype(&EVP_DigestInit_ex)>("EVP_DigestInit_ex"),
        crypto.function<decltype(&EVP_DigestUpdate)>("EVP_DigestUpdate"),
        crypto.function<decltype(&EVP_DigestFinal_ex)>("EVP_DigestFinal_ex"),
        crypto.function<decltype(&EVP_md5)>("EVP_md5"),
    };
  }();
  return functions;
}

using digest_context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

void check(int result) {
  if (result != 1) throw std::runtime_error("MD5 digest failed");
}
}  // namespace

std::string md5_hex(io::binary::file_stream& file) {
  const evp_functions& lib = evp();
  digest_context context(lib.md_ctx_new(), lib.md_ctx_free);
  if (!context) throw std::runtime_error("MD5 digest failed");
  check(lib.digest_init(context.get(), lib.md5(), nullptr));
  file.seek(0);
  char block[4096];
  while (const std::size_t got = file.read_some(block, sizeof block)) {
    check(lib.digest_update(context.get(), block, got));
  }
  file.seek(0);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  check(lib.digest_final(context.get(), digest, &size));
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace kvnd
