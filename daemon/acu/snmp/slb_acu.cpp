#include "daemon/acu/snmp/slb_acu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "daemon/acu/errors.h"
#include "daemon/acu/snmp/slb_config.h"

namespace kvnd::acu {

namespace {

const snmp::local_engine engine{"snmpGet", "snmpv3_boot_counter"};

const std::string satellite_longitude_oid = "1.3.6.1.4.1.1489.318.1.1.1.1.4.1.0";
const std::string polarization_oid = "1.3.6.1.4.1.1489.318.1.1.1.1.2.3.4.1.0";
const std::string tracking_frequency_oid = "1.3.6.1.4.1.1489.318.1.1.1.1.1.1.1.1.0";
const std::string vessel_position_oid = "1.3.6.1.4.1.1489.318.1.1.1.2.15.0";
const std::string vessel_heading_oid = "1.3.6.1.4.1.1489.318.1.1.2.35.0";

constexpr double millionths_per_unit = 1000000;
// The polarization as an angle in degrees.
constexpr double horizontal = 90;
constexpr double vertical = 0;

// Values as the controller takes them: decimal with two decimals.
std::string decimal_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A value read, in millionths: toward zero, at most the 32-bit range; text
// that is not a number is 0.
std::int32_t millionths_of(const std::string& text) {
  const double value = std::atof(text.c_str()) * millionths_per_unit;
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, double{INT32_MIN}, double{INT32_MAX}));
}

std::string polarization_text(std::uint32_t polarization) {
  switch (polarization) {
    case 1:
      return decimal_text(horizontal);
    case 2:
      return decimal_text(vertical);
    default:
      throw exception("Failed to set Polarity", exception::setting_refused);
  }
}

std::uint32_t polarization_of(std::int32_t millionths) {
  if (millionths == vertical * millionths_per_unit) return 2;
  if (millionths == horizontal * millionths_per_unit) return 1;
  return 0;
}

}  // namespace

void slb_acu::configure(const std::string& config) {
  const slb_config parts = parse_slb_config(config);
  snmp::target target;
  target.address = parts.address;
  target.security_name = parts.security_name;
  target.auth_pass_phrase = parts.auth_pass_phrase;
  target.priv_pass_phrase = parts.priv_pass_phrase;
  set_target(target, engine);
}

void slb_acu::poll(const poll_hint&, acu_status& status) {
  const std::string position = snmp_get(vessel_position_oid);
  const std::size_t comma = position.find(',');
  if (comma == std::string::npos) throw exception("Invalid data gotten", exception::bad_reply);
  const std::string heading = snmp_get(vessel_heading_oid);
  status.latitude = millionths_of(position.substr(0, comma));
  status.longitude = millionths_of(position.substr(comma + 1));
  status.heading = millionths_of(heading);
  status.state = acu_state::tracking;
  status.satellite_known = false;
}

void slb_acu::set_satellite(const satellite_setting& setting) {
  snmp_set(satellite_longitude_oid, decimal_text(setting.longitude / millionths_per_unit));
  snmp_set(polarization_oid, polarization_text(setting.polarization));
  snmp_set(tracking_frequency_oid, decimal_text(setting.frequency / millionths_per_unit));
}

void slb_acu::get_satellite(satellite_setting& setting) {
  setting.longitude = millionths_of(snmp_get(satellite_longitude_oid));
  setting.polarization = polarization_of(millionths_of(snmp_get(polarization_oid)));
  setting.frequency = millionths_of(snmp_get(tracking_frequency_oid));
  setting.bandwidth = 0;
  setting.options.clear();
}

}  // namespace kvnd::acu
