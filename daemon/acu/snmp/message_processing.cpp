#include "acu/snmp/message_processing.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <stdexcept>
#include <string>

#include "acu/snmp/library.h"

namespace kvnd::acu::snmp {

namespace {

// Users are learnt per agent engine on the first request and kept with
// their keys: keys made from other pass phrases would not replace them.
void forget_users() {
  for (usmUser* user = usm_get_userList(); user != nullptr;) {
    usmUser* next = user->next;
    usm_remove_user(user);
    usm_free_user(user);
    user = next;
  }
}

std::vector<std::uint8_t> key_from(const std::string& pass_phrase) {
  std::vector<std::uint8_t> key(USM_AUTH_KU_LEN);
  std::size_t length = key.size();
  const int status =
      generate_Ku(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN, reinterpret_cast<const u_char*>(pass_phrase.data()),
                  pass_phrase.size(), key.data(), &length);
  if (status != SNMPERR_SUCCESS) {
    throw std::runtime_error(std::string("Cannot make a key from a pass phrase: ") + snmp_api_errstring(status));
  }
  key.resize(length);
  return key;
}

void set_local_engine(const std::string& engine_id, std::uint32_t boots) {
  if (setup_engineID(nullptr, engine_id.c_str()) < 0) throw std::runtime_error("Invalid SNMP engine identifier");
  // The library counts this start itself: it is given the count before.
  std::string before = std::to_string(boots - 1);
  engineBoots_conf("engineBoots", before.data());
}

}  // namespace

message_processing::message_processing(const std::string& engine_id, std::uint32_t boots,
                                       const std::string& security_name, const std::string& auth_pass_phrase,
                                       const std::string& priv_pass_phrase)
    : security_name_(security_name) {
  prepare_library();
  forget_users();
  set_local_engine(engine_id, boots);
  auth_key_ = key_from(auth_pass_phrase);
  priv_key_ = key_from(priv_pass_phrase);
}

message_processing::~message_processing() { forget_users(); }

}  // namespace kvnd::acu::snmp
