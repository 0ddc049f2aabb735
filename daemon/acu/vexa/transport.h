#pragma once
// The VEXA driver's datagram endpoint towards the controller. Waits are
// bounded by the endpoint's time-out; a wait that runs out throws
// kvnd::acu::timeout. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kvnd::acu::vexa {

class transport {
 public:
  transport() = default;
  transport(const transport&) = delete;
  transport& operator=(const transport&) = delete;

  // Disposes of the object; the only way the owner lets a transport go.
  virtual void release() = 0;
  // Discards every datagram already waiting.
  virtual void flush() = 0;
  // Sends one datagram once writable.
  virtual void send(std::span<const std::uint8_t> datagram) = 0;
  // Receives one datagram into buffer (a longer one is cut to its size) and
  // returns its length.
  virtual std::size_t receive(std::span<std::uint8_t> buffer) = 0;
  virtual void close() = 0;

 protected:
  virtual ~transport() = default;
};

struct transport_release {
  void operator()(transport* t) const { t->release(); }
};

using transport_ptr = std::unique_ptr<transport, transport_release>;

}  // namespace kvnd::acu::vexa
