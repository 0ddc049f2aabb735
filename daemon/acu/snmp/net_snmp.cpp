#include "daemon/acu/snmp/net_snmp.h"

#include "daemon/core/shared_library.h"

namespace kvnd::acu::snmp {

namespace {

net_snmp_library load() {
  const shared_library library(TARV_NETSNMP_SONAME);
  net_snmp_library functions;
// The pointer's type comes from the net-snmp header's declaration, so a listed name must be
// declared there.
#define TARV_NET_SNMP_FUNCTION(name) functions.name = library.function<decltype(&::name)>(#name);
  TARV_NET_SNMP_FUNCTIONS(TARV_NET_SNMP_FUNCTION)
#undef TARV_NET_SNMP_FUNCTION
  functions.usmHMACMD5AuthProtocol = static_cast<oid*>(library.symbol("usmHMACMD5AuthProtocol"));
  functions.usmDESPrivProtocol = static_cast<oid*>(library.symbol("usmDESPrivProtocol"));
  return functions;
}

}  // namespace

const net_snmp_library& net_snmp() {
  static const net_snmp_library functions = load();
  return functions;
}

}  // namespace kvnd::acu::snmp
