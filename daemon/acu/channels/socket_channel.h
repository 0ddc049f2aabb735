#pragma once
// The line devices' TCP channel. A persistent channel stays connected from
// the device's start to its stop; any other connects for each exchange.
// A failure other than a time-out reconnects a persistent channel, so that
// the next exchange starts clean; when even that fails, the next write
// tries to connect again.

#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "daemon/acu/channels/line_device.h"
#include "daemon/acu/channels/peer_config.h"
#include "daemon/acu/channels/reply_buffer.h"
#include "daemon/acu/channels/socket_port.h"

namespace kvnd::acu {

class line_device::socket_channel final : public line_device::channel, public socket_port<SOCK_STREAM> {
 public:
  socket_channel(line_device& owner, const peer_config& config, bool persistent);
  // A persistent channel tells its device before it disconnects.
  ~socket_channel() override;

  // Connects, starts with an empty receive buffer and lets the device greet
  // the ACU; the socket is closed again when that fails.
  void open_session();

  void lock() override;
  void unlock() override;
  void write(std::string_view text) override;
  std::string read_until(std::size_t size, char terminator) override;

 private:
  void discard_waiting();
  void send_text(std::string_view text);
  std::string receive_until(std::size_t size, char terminator);
  void reconnect() noexcept;
  template <class Fn>
  auto reconnecting_on_failure(Fn&& fn);

  line_device& owner_;
  bool persistent_;
  reply_buffer received_;
};

}  // namespace kvnd::acu
