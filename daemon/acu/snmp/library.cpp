#include "daemon/acu/snmp/library.h"

#include "daemon/acu/snmp/net_snmp.h"

namespace kvnd::acu::snmp {

void prepare_library() {
  [[maybe_unused]] static const bool prepared = [] {
    const net_snmp_library& lib = net_snmp();
    lib.netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    lib.netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    lib.netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    // The library would make its certificate index directory in its
    // persistent directory; none can be made below /dev/null.
    lib.netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, "/dev/null");
    // Values are printed without their type's name.
    lib.netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_QUICK_PRINT, 1);
    static char no_mibs[] = "mibs :";
    lib.netsnmp_config_remember(no_mibs);
    lib.init_snmp("tarvd");
    return true;
  }();
}

}  // namespace kvnd::acu::snmp
