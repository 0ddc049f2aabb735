#pragma once
// The version-2 client that transmits a file (put): opens the transfer with
// command 38, sends every packet paced by the rate, then polls the receiver
// for its missing packets and sends them again until none is missing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "daemon/ferrycast/v2/client_base.h"

namespace kvnd::ferrycast::v2::client {

class transmitter_base : public base {
 public:
  // Blocks until the peer has every packet; throws error or mcm_error.
  void put(std::string_view name);

 protected:
  transmitter_base(net::ipv4 peer, const settings& config) : base(peer, config) {}

  // The storage the file comes from.
  virtual std::uint32_t size() = 0;
  virtual void read(std::uint32_t offset, void* buffer, std::size_t length) = 0;

 private:
  // The storage above as the engine reads from it.
  class storage final : public engine::source {
   public:
    explicit storage(transmitter_base& owner) : owner_(owner) {}
    void read(std::uint32_t offset, void* buffer, std::uint32_t length) override;

   private:
    transmitter_base& owner_;
  };
};

}  // namespace kvnd::ferrycast::v2::client
