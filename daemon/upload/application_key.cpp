#include "daemon/upload/application_key.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "daemon/upload/libcrypto.h"

namespace kvnd {

namespace {

constexpr std::size_t ed25519_signature_size = 64;

EVP_PKEY* as_key(void* key) { return static_cast<EVP_PKEY*>(key); }

// The bytes of a base64 text; empty when it is not base64 of a whole
// number of bytes.
std::vector<unsigned char> decode_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) return {};
  std::vector<unsigned char> decoded(text.size() / 4 * 3);
  const int got = libcrypto().decode_block(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                           static_cast<int>(text.size()));
  if (got < 0) return {};
  std::size_t padding = 0;
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) ++padding;
  decoded.resize(static_cast<std::size_t>(got) - padding);
  return decoded;
}

}  // namespace

std::shared_ptr<const application_key> application_key::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the public key file '" + path + "'");
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const libcrypto_functions& lib = libcrypto();
  BIO* bio = lib.bio_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) throw std::runtime_error("cannot read the public key file '" + path + "'");
  EVP_PKEY* key = lib.read_public_key(bio, nullptr, nullptr, nullptr);
  lib.bio_free(bio);
  if (key == nullptr) throw std::runtime_error("'" + path + "' holds no PEM public key");
  if (lib.key_type(key) != EVP_PKEY_ED25519) {
    lib.key_free(key);
    throw std::runtime_error("'" + path + "' holds no Ed25519 public key");
  }
  return std::shared_ptr<const application_key>(new application_key(key));
}

application_key::~application_key() { libcrypto().key_free(as_key(key_)); }

bool application_key::verifies(std::string_view content, std::string_view signature) const {
  const std::vector<unsigned char> bytes = decode_base64(signature);
  if (bytes.size() != ed25519_signature_size) return false;
  const libcrypto_functions& lib = libcrypto();
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(lib.md_ctx_new(), lib.md_ctx_free);
  if (!context) return false;
  // Ed25519 hashes the message itself: no digest of its own.
  if (lib.digest_verify_init(context.get(), nullptr, nullptr, nullptr, as_key(key_)) != 1) return false;
  return lib.digest_verify(context.get(), bytes.data(), bytes.size(),
                           reinterpret_cast<const unsigned char*>(content.data()), content.size()) == 1;
}

}  // namespace kvnd
