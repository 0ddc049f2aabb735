#pragma once
// OpenSSL's crypto library, loaded on first use: only application updates
// need it, and the library costs every process that maps it over a
// megabyte of resident memory.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace kvnd {

struct libcrypto_functions {
  decltype(&EVP_MD_CTX_new) md_ctx_new;
  decltype(&EVP_MD_CTX_free) md_ctx_free;
  decltype(&EVP_DigestInit_ex) digest_init;
  decltype(&EVP_DigestUpdate) digest_update;
  decltype(&EVP_DigestFinal_ex) digest_final;
  decltype(&EVP_md5) md5;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_DigestVerifyInit) digest_verify_init;
  decltype(&EVP_DigestVerify) digest_verify;
  decltype(&EVP_DecodeBlock) decode_block;
  decltype(&BIO_new_mem_buf) bio_new_mem_buf;
  decltype(&BIO_free) bio_free;
  decltype(&PEM_read_bio_PUBKEY) read_public_key;
  decltype(&EVP_PKEY_get_base_id) key_type;
  decltype(&EVP_PKEY_free) key_free;
};

// Loads the library the first time (a runtime error when it cannot).
const libcrypto_functions& libcrypto();

}  // namespace kvnd
