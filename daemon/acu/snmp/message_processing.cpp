#include "daemon/acu/snmp/message_processing.h"

#include <stdexcept>
#include <string>

#include "daemon/acu/snmp/library.h"
#include "daemon/acu/snmp/net_snmp.h"

namespace kvnd::acu::snmp {

namespace {

// Users are learnt per agent engine on the first request and kept with
// their keys: keys made from other pass phrases would not replace them.
void forget_users() {
  const net_snmp_library& lib = net_snmp();
  for (usmUser* user = lib.usm_get_userList(); user != nullptr;) {
    usmUser* next = user->next;
    lib.usm_remove_user(user);
    lib.usm_free_user(user);
    user = next;
  }
}

std::vector<std::uint8_t> key_from(const std::string& pass_phrase) {
  std::vector<std::uint8_t> key(USM_AUTH_KU_LEN);
  std::size_t length = key.size();
  const net_snmp_library& lib = net_snmp();
  const int status =
      lib.generate_Ku(lib.usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN,
                      reinterpret_cast<const u_char*>(pass_phrase.data()), pass_phrase.size(), key.data(), &length);
  if (status != SNMPERR_SUCCESS) {
    throw std::runtime_error(std::string("Cannot make a key from a pass phrase: ") + lib.snmp_api_errstring(status));
  }
  key.resize(length);
  return key;
}

void set_local_engine(const std::string& engine_id, std::uint32_t boots) {
  const net_snmp_library& lib = net_snmp();
  if (lib.setup_engineID(nullptr, engine_id.c_str()) < 0) throw std::runtime_error("Invalid SNMP engine identifier");
  // The library counts this start itself: it is given the count before.
  std::string before = std::to_string(boots - 1);
  lib.engineBoots_conf("engineBoots", before.data());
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
