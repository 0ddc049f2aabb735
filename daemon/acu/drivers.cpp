/*
 * Maps each ACU-TYPE keyword to a function that makes its driver, in a table built at compile
 * time; a driver is offered only through its entry there.
 */
#include "daemon/acu/drivers.h"

#include <array>

#include "daemon/acu/orbit/orbit_al_7xxx.h"
#include "daemon/acu/seatel/seatel_acu.h"
#include "daemon/acu/snmp/slb_acu.h"
#include "daemon/acu/vexa/vexa_acu.h"

namespace kvnd::acu {

namespace {

template <class Driver>
device_ptr make() {
  return device_ptr(new Driver);
}

constexpr std::array drivers{
    driver_entry{"seatel", &make<seatel_acu>},
    driver_entry{"slb-stx", &make<slb_acu>},
    driver_entry{"al-7x", &make<orbit_al_7xxx>},
    driver_entry{"vexa", &make<vexa_acu>},
};

}  // namespace

// The span stays valid throughout, as the table has static storage.
std::span<const driver_entry> known_drivers() { return drivers; }

}  // namespace kvnd::acu
