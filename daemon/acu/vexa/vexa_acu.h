#pragma once
// Driver of the VEXA antenna controller: binary requests and replies over
// UDP. The driver negotiates the protocol version once (falling back to
// the first version when the controller cannot), passes the modem's receive
// lock and level with every poll and, from version 1 on, learns which
// satellite the antenna points at. Configuration: "udp ADDRESS PORT
// [TIMEOUT-MS]". Main thread only.

#include <cstdint>
#include <span>
#include <string>

#include "daemon/acu/device.h"
#include "daemon/acu/vexa/messages.h"
#include "daemon/acu/vexa/transport.h"

namespace kvnd::acu {

class vexa_acu final : public device {
 public:
  void release() override { delete this; }
  // Restarts the driver with the configuration, after a pause of a second
  // that lets the controller forget the old link, whether or not it ran.
  void configure(const std::string& config) override;
  void address(std::string& out) const override { out = config_; }
  // Opens the link; negotiates unless done before, and reads a first
  // version controller's identity.
  void start() override;
  void stop() override;
  void poll(const poll_hint& hint, acu_status& status) override;
  void set_satellite(const satellite_setting& setting) override;
  // The controller cannot report it: always fails.
  void get_satellite(satellite_setting& setting) override;

  // -1 until negotiated, and again after a poll failed; then 0 or 1.
  std::int16_t negotiated_version() const { return negotiated_version_; }
  // What a version 0 controller said it is.
  const vexa::identity& identity() const { return identity_; }

 private:
  ~vexa_acu() override = default;

  vexa::bytes request(std::uint8_t type, std::span<const std::uint8_t> payload);
  void negotiate();
  void read_identity();

  std::uint8_t sequence_ = 1;
  vexa::transport_ptr transport_;
  std::string config_;
  vexa::identity identity_;
  std::int16_t negotiated_version_ = -1;
};

}  // namespace kvnd::acu
