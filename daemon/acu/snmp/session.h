#pragma once
// One short-lived SNMPv3 session with an agent, opened on any local UDP port
// and closed with the object. Requests carry one variable each and are
// tried once more after the target's time-out. Failures are runtime errors
// carrying the library's message. Main thread only.

#include <string>

#include "daemon/acu/snmp/message_processing.h"
#include "daemon/acu/snmp/target.h"

namespace kvnd::acu::snmp {

class session {
 public:
  session(const target& agent, const message_processing& state);
  session(const session&) = delete;
  session& operator=(const session&) = delete;
  ~session();

  // OIDs in dotted decimal. get returns the agent's printable form of the
  // value (an OCTET STRING's bytes as they are); set sends an OCTET STRING.
  std::string get(const std::string& oid);
  void set(const std::string& oid, const std::string& value);

 private:
  void* handle_;
};

}  // namespace kvnd::acu::snmp
