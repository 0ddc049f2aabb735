#pragma once
// Base of the drivers of antenna controllers managed over SNMPv3: every
// operation is one or more requests on single objects, each in a session of
// its own, so no link is kept and start and stop do nothing. The driver's
// configuration sets the target and replaces the SNMPv3 state. Main thread
// only.

#include <memory>
#include <string>

#include "daemon/acu/device.h"
#include "daemon/acu/snmp/message_processing.h"
#include "daemon/acu/snmp/target.h"

namespace kvnd::acu {

class snmp_device : public device {
 public:
  void start() override {}
  void stop() override {}

 protected:
  snmp_device();
  ~snmp_device() override;

  // Takes the target, raises the local engine's boot counter and makes the
  // SNMPv3 state anew. When this fails, requests fail until it succeeds.
  void set_target(const snmp::target& target, const snmp::local_engine& engine);

  // Fail with "snmpGet failure: " or "snmpSet failure: " and the cause.
  std::string snmp_get(const std::string& oid) const;
  void snmp_set(const std::string& oid, const std::string& value) const;

 private:
  snmp::target target_;
  std::unique_ptr<snmp::message_processing> processing_;
};

}  // namespace kvnd::acu
