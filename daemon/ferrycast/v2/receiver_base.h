#pragma once
// The version-2 client that receives a file (get): opens the transfer with
// command 39, takes the packets as they come and answers the transmitter's
// polls with the packets still missing. It finishes once it has answered a
// poll (real, or volunteered after a silence) with an empty list, which is
// what lets the transmitter finish too.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "daemon/ferrycast/v2/client_base.h"

namespace kvnd::ferrycast::v2::client {

class receiver_base : public base {
 public:
  // Blocks until the whole file is stored; returns its size. Throws error
  // or mcm_error, or what the storage throws.
  std::uint32_t get(std::string_view name);

 protected:
  receiver_base(net::ipv4 peer, const settings& config) : base(peer, config) {}

  // The storage the file goes to: reserve once the size is known, then the
  // packets' bytes at their offsets.
  virtual void reserve(std::uint32_t size) = 0;
  virtual void write(std::uint32_t offset, const void* buffer, std::size_t length) = 0;

 private:
  // The storage above as the engine writes to it.
  class storage final : public engine::target {
   public:
    explicit storage(receiver_base& owner) : owner_(owner) {}
    void reserve(std::uint32_t size) override;
    void write(std::uint32_t offset, const void* buffer, std::uint32_t length) override;

   private:
    receiver_base& owner_;
  };
};

}  // namespace kvnd::ferrycast::v2::client
