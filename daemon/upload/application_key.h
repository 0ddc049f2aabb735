#pragma once
// The public key that signs the unit's application packages
// (APPLICATION-KEY): an Ed25519 key in a PEM file, verified through
// OpenSSL.

#include <memory>
#include <string>
#include <string_view>

namespace kvnd {

class application_key {
 public:
  // Reads the key from the PEM file at path. Fails with a runtime error
  // saying why: the file cannot be read, holds no public key, or its key is
  // not Ed25519.
  static std::shared_ptr<const application_key> load(const std::string& path);

  application_key(const application_key&) = delete;
  application_key& operator=(const application_key&) = delete;
  ~application_key();

  // Whether signature (base64) is this key's Ed25519 signature of content.
  bool verifies(std::string_view content, std::string_view signature) const;

 private:
  explicit application_key(void* key) : key_(key) {}
  void* key_;  // EVP_PKEY
};

}  // namespace kvnd
