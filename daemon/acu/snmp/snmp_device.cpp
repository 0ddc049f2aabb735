/*
 * Turns each get or set into a short-lived session built from the stored target and SNMPv3 state.
 * set_target() must have succeeded first, since both requests go through with_session(), which
 * refuses to run without that state. The state outlives the sessions, so the boot counter is
 * raised once per set_target() and not per request.
 */
#include "daemon/acu/snmp/snmp_device.h"

#include <stdexcept>

#include "daemon/acu/snmp/boot_counter.h"
#include "daemon/acu/snmp/session.h"

namespace kvnd::acu {

namespace {

// Runs the request fn on a session of its own; any failure becomes a runtime
// error whose text is prefix and the cause's text.
template <class Fn>
auto with_session(const char* prefix, const snmp::target& target, const snmp::message_processing* processing, Fn&& fn) {
  try {
    if (processing == nullptr) throw std::runtime_error("no SNMPv3 user configured");
    // Constructed inside the try, so a failure here gets the prefix too.
    snmp::session session(target, *processing);
    return fn(session);
  } catch (const std::exception& failure) {
    throw std::runtime_error(prefix + std::string(failure.what()));
  }
}

}  // namespace

snmp_device::snmp_device() = default;
snmp_device::~snmp_device() = default;

void snmp_device::set_target(const snmp::target& target, const snmp::local_engine& engine) {
  target_ = target;
  // Dropped before the boot counter is touched: if raising it throws, processing_ stays null and
  // requests fail instead of pairing the new target with the old user's state.
  processing_.reset();
  const std::uint32_t boots = snmp::raise_boot_counter(engine.boot_counter_file, engine.id);
  processing_ = std::make_unique<snmp::message_processing>(engine.id, boots, target.security_name,
                                                           target.auth_pass_phrase, target.priv_pass_phrase);
}

std::string snmp_device::snmp_get(const std::string& oid) const {
  return with_session("snmpGet failure: ", target_, processing_.get(),
                      [&](snmp::session& session) { return session.get(oid); });
}

void snmp_device::snmp_set(const std::string& oid, const std::string& value) const {
  with_session("snmpSet failure: ", target_, processing_.get(),
               [&](snmp::session& session) { session.set(oid, value); });
}

}  // namespace kvnd::acu
