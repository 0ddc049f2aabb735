#pragma once
// A version-2 receiving client that stores the file in a caller's buffer.

#include <cstddef>
#include <cstdint>
#include <span>

#include "daemon/ferrycast/v2/receiver_base.h"

namespace kvnd::ferrycast::v2::client {

class memory_receiver : public receiver_base {
 public:
  memory_receiver(net::ipv4 peer, std::span<std::uint8_t> buffer, const settings& config = {})
      : receiver_base(peer, config), buffer_(buffer) {}

 protected:
  // A file larger than the buffer fails with "insufficient storage!".
  void reserve(std::uint32_t size) override;
  void write(std::uint32_t offset, const void* buffer, std::size_t length) override;

 private:
  std::span<std::uint8_t> buffer_;
};

}  // namespace kvnd::ferrycast::v2::client
