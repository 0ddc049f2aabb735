#pragma once
// Base of the drivers that speak a text protocol over a byte stream. Parses
// the configuration string, owns the channel that moves the bytes and gives
// the drivers one primitive, transact: send a command, read the reply up to
// a terminator. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "daemon/acu/device.h"

namespace kvnd::acu {

class line_device : public device {
 public:
  class channel;
  class socket_channel;
  class serial_channel;

  enum channel_kind : std::uint32_t { serial = 0, tcp = 1 };

  // Takes "type configuration | options"; restarts a started device, also
  // one whose start failed.
  void configure(const std::string& config) override;
  // The channel configuration for tcp; for serial the device and its line
  // settings, "DEVICE:BAUD:FRAMING".
  void address(std::string& out) const override;
  // Creates the channel (anew on a started device); a persistent TCP one
  // connects at once, a serial one opens its port when it can.
  void start() override;
  void stop() override;

  std::uint32_t channel_type() const { return channel_type_; }
  bool persistent() const { return persistent_; }

 protected:
  explicit line_device(bool persistent) : persistent_(persistent) {}
  ~line_device() override;

  // The driver's own options; the base accepts none.
  virtual void set_options(const std::string& options);
  // Called with the channel just connected, and before it closes.
  virtual void on_connect(channel&) {}
  virtual void on_disconnect() {}
  virtual void after_start() {}
  virtual void before_stop() {}

  // Sends command and returns the reply up to and including terminator (at
  // most 255 bytes, cut at the first NUL byte). Empty without a channel.
  std::string transact(std::string_view command, char terminator);

  // Runs fn as one exchange, between the channel's lock and unlock.
  template <class Fn>
  void exchange(Fn&& fn);

 private:
  void lock();
  void unlock();
  void unlock_after_failure() noexcept;

  std::unique_ptr<channel> channel_;
  std::uint32_t channel_type_ = serial;
  std::string channel_config_;
  bool persistent_;
  bool started_ = false;  // from start (even a failed one) to stop
};

// Moves bytes to and from the ACU. lock and unlock bracket one exchange.
class line_device::channel {
 public:
  virtual ~channel() = default;
  virtual void lock() {}
  virtual void unlock() {}
  // Sends text, after dropping whatever the ACU sent unasked.
  virtual void write(std::string_view text) = 0;
  // The bytes up to and including the first terminator, at most size - 1 of
  // them (the rest up to the terminator is dropped).
  virtual std::string read_until(std::size_t size, char terminator) = 0;
};

template <class Fn>
void line_device::exchange(Fn&& fn) {
  lock();
  try {
    fn();
  } catch (...) {
    unlock_after_failure();
    throw;
  }
  unlock();
}

}  // namespace kvnd::acu
