#pragma once
// A version-2 transmitting client that sends bytes held by the caller.

#include <cstddef>
#include <cstdint>
#include <span>

#include "daemon/ferrycast/v2/transmitter_base.h"

namespace kvnd::ferrycast::v2::client {

class memory_transmitter : public transmitter_base {
 public:
  memory_transmitter(net::ipv4 peer, std::span<const std::uint8_t> data, const settings& config = {})
      : transmitter_base(peer, config), data_(data) {}

 protected:
  std::uint32_t size() override;
  // A read outside the data fails with "unexpected".
  void read(std::uint32_t offset, void* buffer, std::size_t length) override;

 private:
  std::span<const std::uint8_t> data_;
};

}  // namespace kvnd::ferrycast::v2::client
