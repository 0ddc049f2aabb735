#pragma once
// The functions and objects of net-snmp that the SNMP driver uses, from the
// library loaded when the driver first needs it: units with other antenna
// controllers never map it nor the cryptography libraries it brings.

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace kvnd::acu::snmp {

#define TARV_NET_SNMP_FUNCTIONS(X) \
  X(engineBoots_conf)              \
  X(generate_Ku)                   \
  X(init_snmp)                     \
  X(netsnmp_config_remember)       \
  X(netsnmp_ds_set_boolean)        \
  X(netsnmp_ds_set_string)         \
  X(read_objid)                    \
  X(setup_engineID)                \
  X(snmp_add_null_var)             \
  X(snmp_api_errstring)            \
  X(snmp_error)                    \
  X(snmp_errstring)                \
  X(snmp_free_pdu)                 \
  X(snmp_pdu_add_variable)         \
  X(snmp_pdu_create)               \
  X(snmp_sess_close)               \
  X(snmp_sess_error)               \
  X(snmp_sess_init)                \
  X(snmp_sess_open)                \
  X(snmp_sess_synch_response)      \
  X(snmpv3_get_report_type)        \
  X(snprint_value)                 \
  X(usm_free_user)                 \
  X(usm_get_userList)              \
  X(usm_remove_user)

struct net_snmp_library {
#define TARV_NET_SNMP_FUNCTION(name) decltype(&::name) name;
  TARV_NET_SNMP_FUNCTIONS(TARV_NET_SNMP_FUNCTION)
#undef TARV_NET_SNMP_FUNCTION
  oid* usmHMACMD5AuthProtocol;
  oid* usmDESPrivProtocol;
};

// The library, loaded on the first call; a library that cannot be loaded
// fails the call with a runtime error naming it (and the next call tries
// again).
const net_snmp_library& net_snmp();

}  // namespace kvnd::acu::snmp
