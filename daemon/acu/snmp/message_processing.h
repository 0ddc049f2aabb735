#pragma once
// The SNMPv3 state of this unit towards its agent: the local engine's
// identifier and boot count, set in the SNMP library, and the user's keys
// made from its pass phrases. The library keeps such state for the whole
// process, so only one object may exist at a time; it is replaced whenever
// the user or the engine changes. Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvnd::acu::snmp {

class message_processing {
 public:
  // Fails with a runtime error carrying the library's message.
  message_processing(const std::string& engine_id, std::uint32_t boots, const std::string& security_name,
                     const std::string& auth_pass_phrase, const std::string& priv_pass_phrase);
  message_processing(const message_processing&) = delete;
  message_processing& operator=(const message_processing&) = delete;
  // The library forgets the users it learnt with these keys.
  ~message_processing();

  const std::string& security_name() const { return security_name_; }
  // Keys from the pass phrases, both made with MD5 as the authentication
  // protocol (HMAC-MD5) asks.
  std::span<const std::uint8_t> auth_key() const { return auth_key_; }
  std::span<const std::uint8_t> priv_key() const { return priv_key_; }

 private:
  std::string security_name_;
  std::vector<std::uint8_t> auth_key_;
  std::vector<std::uint8_t> priv_key_;
};

}  // namespace kvnd::acu::snmp
