#pragma once
// The line devices' serial channel. The port opens at the device's start
// and stays open between exchanges whatever the device's persistent flag;
// the device hears on_connect each time the port opens. A port that cannot
// be opened fails the exchange and is tried again at the next one. A line
// that hangs up (EIO, ENXIO, a hang-up from the driver) is the TCP
// channel's lost connection, and so is closed, as after any failure other
// than a time-out, to be opened again at the next exchange.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/posix/serial_port.h"
#include "daemon/acu/channels/line_device.h"
#include "daemon/acu/channels/reply_buffer.h"
#include "daemon/acu/channels/serial_config.h"

namespace kvnd::acu {

class line_device::serial_channel final : public line_device::channel {
 public:
  serial_channel(line_device& owner, const serial_config& config);
  // Tells the device before it closes an open port.
  ~serial_channel() override;

  // Opens the port if it can. A device that is not there (yet) is no
  // failure here: the first exchange tries again, and its failure is the
  // poll's. A path that is no serial line is refused
  // (posix::serial_port::not_a_line).
  void open_at_start();
  bool is_open() const { return port_.is_open(); }
  const serial_config& config() const { return config_; }

  void lock() override;
  void write(std::string_view text) override;
  std::string read_until(std::size_t size, char terminator) override;

 private:
  void open_session();
  void send_text(std::string_view text);
  std::string receive_until(std::size_t size, char terminator);
  [[noreturn]] void lost();
  [[noreturn]] void failed(int code);
  template <class Fn>
  auto closing_on_failure(Fn&& fn);

  line_device& owner_;
  serial_config config_;
  posix::serial_port port_;
  reply_buffer received_;
};

}  // namespace kvnd::acu
