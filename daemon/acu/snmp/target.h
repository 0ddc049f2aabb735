#pragma once
// Where an SNMP agent is and who this unit is to it. The requests are SNMPv3
// with the user-based security model, authenticated with HMAC-MD5 and
// encrypted with DES.

#include <cstdint>
#include <string>

namespace kvnd::acu::snmp {

struct target {
  std::string address;  // IPv4 in dotted decimal
  std::uint16_t port = 161;
  int retries = 1;
  int timeout_hundredths = 10;  // for each try
  std::string security_name;
  std::string auth_pass_phrase;
  std::string priv_pass_phrase;
};

// This unit's SNMPv3 engine: its identifier, and the file that keeps its
// boot count.
struct local_engine {
  std::string id;
  std::string boot_counter_file;
};

}  // namespace kvnd::acu::snmp
