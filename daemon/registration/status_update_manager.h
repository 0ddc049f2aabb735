#pragma once
// Announces the unit to the management system (SKM) until it acknowledges
// with command 16, then reports the unit's state to it periodically.
// Messages leave through the management socket of the link the root hands
// it, for the address set by command 19. Command 16 is answerable only
// while the manager runs. Main thread only.
//
// Parameters: REGISTRATION-THRESHOLD (registration messages sent at the
// short interval before the long one is used), PERIODIC-UPDATE-INTERVAL,
// REGISTRATION-LONG-INTERVAL and REGISTRATION-SHORT-INTERVAL (milliseconds).

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/net/address.h"
#include "daemon/core/management_link.h"
#include "daemon/core/manager.h"
#include "daemon/core/timed_call.h"
#include "daemon/mcmd/handler_impl.h"

namespace kvnd {

namespace multicommand {
class endpoint;
}

class status_update_manager : public manager_impl<status_update_manager, manager> {
 public:
  // link: the root's link with the management system, and commands: the
  // command endpoint, whose management network identifier the messages
  // carry. Without a link nothing is sent.
  explicit status_update_manager(management_link* link = nullptr, const multicommand::endpoint* commands = nullptr)
      : link_(link), commands_(commands) {}

  // Sends a status update, with the next sequence number, to port 49152 of
  // requester, whether or not the unit is registered. A failed send is
  // passed on.
  void send_status_to(net::ipv4 requester);

  bool registered() const { return registered_; }

 protected:
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override { read_settings(arg.params); }
  void on_start() override;
  void on_stop() override;

 private:
  using request = multicommand::request;
  using response = multicommand::response;

  // The work of the two timers.
  void request_registration();
  void update_periodically();

  void on_acknowledge(request& rq, response& rs);

  // Sends to the management system, if its address is known. Failures are
  // absorbed so that the timer goes on; each new kind is written as an event.
  void send_to_management(std::span<const std::uint8_t> message);
  std::span<const std::uint8_t> build_status_update(std::span<std::uint8_t> buffer);

  struct settings {
    std::uint32_t threshold = 0;
    std::chrono::milliseconds periodic_interval{};
    std::chrono::milliseconds long_interval{};
    std::chrono::milliseconds short_interval{};
  };
  static settings read_settings(const parameter_set& params);

  management_link* link_;
  const multicommand::endpoint* commands_;

  // Parameters.
  std::uint32_t threshold_ = 0;
  std::chrono::milliseconds periodic_interval_{};
  std::chrono::milliseconds long_interval_{};
  std::chrono::milliseconds short_interval_{};

  // State.
  bool registered_ = false;
  std::uint32_t attempts_ = 0;
  std::uint8_t sequence_ = 0;
  std::string last_send_failure_;

  timed_call<status_update_manager, &status_update_manager::request_registration> registration_request_timer_{*this};
  timed_call<status_update_manager, &status_update_manager::update_periodically> periodic_update_timer_{*this};
  // Registered from start to stop.
  std::optional<multicommand::handler_impl<status_update_manager>> acknowledgement_;
};

}  // namespace kvnd
