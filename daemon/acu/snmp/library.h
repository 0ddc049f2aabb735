#pragma once
// The SNMP library (net-snmp) as this daemon uses it: a client that reads no
// configuration, MIB or persistent file and writes none.

namespace kvnd::acu::snmp {

// Initialises the library once for the process. Main thread only.
void prepare_library();

}  // namespace kvnd::acu::snmp
