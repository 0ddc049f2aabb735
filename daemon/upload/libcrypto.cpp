#include "daemon/upload/libcrypto.h"

#include <openssl/opensslv.h>

#include "daemon/core/shared_library.h"

namespace kvnd {

#define TARV_TEXT(x) #x
#define TARV_SONAME(version) "libcrypto.so." TARV_TEXT(version)

const libcrypto_functions& libcrypto() {
  static const libcrypto_functions functions = [] {
    const shared_library crypto(TARV_SONAME(OPENSSL_SHLIB_VERSION));
    return libcrypto_functions{
        crypto.function<decltype(&EVP_MD_CTX_new)>("EVP_MD_CTX_new"),
        crypto.function<decltype(&EVP_MD_CTX_free)>("EVP_MD_CTX_free"),
        crypto.function<decltype(&EVP_DigestInit_ex)>("EVP_DigestInit_ex"),
        crypto.function<decltype(&EVP_DigestUpdate)>("EVP_DigestUpdate"),
        crypto.function<decltype(&EVP_DigestFinal_ex)>("EVP_DigestFinal_ex"),
        crypto.function<decltype(&EVP_md5)>("EVP_md5"),
        crypto.function<decltype(&EVP_sha256)>("EVP_sha256"),
        crypto.function<decltype(&EVP_DigestVerifyInit)>("EVP_DigestVerifyInit"),
        crypto.function<decltype(&EVP_DigestVerify)>("EVP_DigestVerify"),
        crypto.function<decltype(&EVP_DecodeBlock)>("EVP_DecodeBlock"),
        crypto.function<decltype(&BIO_new_mem_buf)>("BIO_new_mem_buf"),
        crypto.function<decltype(&BIO_free)>("BIO_free"),
        crypto.function<decltype(&PEM_read_bio_PUBKEY)>("PEM_read_bio_PUBKEY"),
        crypto.function<decltype(&EVP_PKEY_get_base_id)>("EVP_PKEY_get_base_id"),
        crypto.function<decltype(&EVP_PKEY_free)>("EVP_PKEY_free"),
    };
  }();
  return functions;
}

}  // namespace kvnd
