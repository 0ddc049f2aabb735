/*
 * Drives the controller through numbered requests over one transport. start() opens the link and
 * settles the version, poll() picks the message format by that version, and request() carries each
 * message to exchange(). A failed poll drops the version but keeps the link, so the next poll
 * negotiates over the same socket.
 */
#include "daemon/acu/vexa/vexa_acu.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/net/socket.h"
#include "daemon/acu/vexa/exception.h"
#include "daemon/acu/vexa/exchange.h"
#include "daemon/acu/vexa/udp_transport.h"
#include "daemon/core/event.h"

namespace kvnd::acu {

namespace {
constexpr auto restart_pause = std::chrono::seconds(1);
}  // namespace

void vexa_acu::configure(const std::string& config) {
  // Checked before stop(), so a wrong link kind leaves the running link and its configuration as
  // they were.
  if (vexa::interface_of(config) != "udp") throw std::runtime_error("Invalid VEXA interface");
  stop();
  std::this_thread::sleep_for(restart_pause);
  config_ = config;
  start();
}

void vexa_acu::start() {
  transport_.reset();
  transport_ = vexa::udp_transport::open(config_);
  if (negotiated_version_ < 0) negotiate();
  if (negotiated_version_ == 0) read_identity();
}

void vexa_acu::stop() { transport_.reset(); }

vexa::bytes vexa_acu::request(std::uint8_t type, std::span<const std::uint8_t> payload) {
  if (!transport_) throw net::socket::not_open();
  // The number grows before each request and wraps from 255 to 0; the first one sent is 2.
  return vexa::exchange(*transport_, type, ++sequence_, payload);
}

void vexa_acu::negotiate() {
  // Standard exceptions end here instead of reaching start() or poll(), which go on with version
  // 0.
  try {
    const vexa::bytes reply = request(vexa::version_negotiation, vexa::negotiation_payload());
    // The lower of the two highest versions: a peer reporting 3 gives 1, one reporting 0 gives 0.
    negotiated_version_ = std::min<std::int16_t>(vexa::highest_version, vexa::peer_highest_version(reply));
  } catch (const std::exception&) {
    // A controller that cannot negotiate speaks the first version.
    negotiated_version_ = 0;
    return;
  }
  log_event(severity::informational, category::acu,
            "VEXA version negotiation-set to version:  " + std::to_string(negotiated_version_));
}

void vexa_acu::read_identity() {
  try {
    identity_ = vexa::identity_fields(request(vexa::identity_request, {}));
  } catch (const std::exception&) {
    // The identity is only for information.
  }
}

void vexa_acu::poll(const poll_hint& hint, acu_status& status) {
  if (negotiated_version_ < 0) negotiate();
  try {
    if (negotiated_version_ == 0) {
      // Version 0 replies carry no satellite, so a value from an earlier poll must not pass as
      // current.
      status.satellite_known = false;
      vexa::read_status(request(vexa::status_request_v0, vexa::status_payload(hint, false)), false, status);
    } else {
      vexa::read_status(request(vexa::status_request_v1, vexa::status_payload(hint, true)), true, status);
    }
  } catch (...) {
    // The controller may have been replaced: the next poll negotiates again.
    negotiated_version_ = -1;
    throw;
  }
}

void vexa_acu::set_satellite(const satellite_setting& setting) {
  request(vexa::satellite_request, vexa::satellite_payload(setting));
}

void vexa_acu::get_satellite(satellite_setting&) { throw vexa::exception("get_satellite() has been deprecated!", 1); }

}  // namespace kvnd::acu
