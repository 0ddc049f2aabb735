#pragma once
// Driver of the SLB antenna controller, managed over SNMPv3 through five
// scalar objects of its private MIB whose values are decimal texts: the
// satellite longitude and the tracking frequency (set and read), the
// polarization (90 horizontal, 0 vertical), the vessel's position
// ("LATITUDE,LONGITUDE") and its heading (read). Configuration: see
// slb_config.h. Main thread only.

#include <string>

#include "daemon/acu/snmp/snmp_device.h"

namespace kvnd::acu {

class slb_acu final : public snmp_device {
 public:
  void release() override { delete this; }
  // Every configuration raises the boot counter in "snmpv3_boot_counter",
  // in the working directory.
  void configure(const std::string& config) override;
  // Position and heading; the controller does not tell which satellite it
  // points at.
  void poll(const poll_hint& hint, acu_status& status) override;
  // Longitude, polarization, then frequency; bandwidth and options are not
  // sent, and nothing is read back.
  void set_satellite(const satellite_setting& setting) override;
  // Longitude, polarization and frequency; no bandwidth or options.
  void get_satellite(satellite_setting& setting) override;

 private:
  ~slb_acu() override = default;
};

}  // namespace kvnd::acu
