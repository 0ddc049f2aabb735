#pragma once
// The five scalar objects of a simulated SLB antenna controller, as an SNMP
// agent serves them: the satellite longitude, the polarization, the
// tracking frequency, the vessel's position ("LATITUDE,LONGITUDE", degrees
// with six decimals) and its heading (degrees with two decimals), all
// OCTET STRINGs. Values live in a state directory, one file per object
// named after it; the position and the heading follow the vessel's route
// until a value is written for them.

#include <functional>
#include <optional>
#include <string>

#include "tools/sim/route/vessel.h"

namespace tarv::sim {

struct object_value {
  std::string oid;  // with its leading "."
  std::string type;
  std::string value;
};

class slb_objects {
 public:
  slb_objects(std::string state_dir, route vessel, std::function<double()> clock);

  std::optional<object_value> get(const std::string& oid) const;
  // The first object after oid, in OID order.
  std::optional<object_value> get_next(const std::string& oid) const;
  // "DONE", or the agent's word for the failure: "not-writable" for an
  // unknown object, "wrong-type" for a value that is not a string.
  std::string set(const std::string& oid, const std::string& type, const std::string& value);

 private:
  std::string state_dir_;
  route vessel_;
  std::function<double()> clock_;
};

}  // namespace tarv::sim
