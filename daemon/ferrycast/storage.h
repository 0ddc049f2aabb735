#pragma once
// Where the server's transfers read and write their bytes. A handler makes
// one storage per transfer; the session holds the reference it starts with
// and releases it when it ends.

#include <cstddef>
#include <cstdint>

#include "common/net/address.h"
#include "daemon/core/referenced.h"

namespace kvnd::ferrycast {

// The content of a get.
class istorage : public referenced {
 public:
  // Exactly length bytes at offset.
  virtual void read(void* buffer, std::size_t length, std::uint32_t offset) = 0;
  virtual std::uint32_t size() = 0;
};

// Where a put lands.
class ostorage : public referenced {
 public:
  virtual void write(const void* buffer, std::size_t length, std::uint32_t offset) = 0;
  // The announced size, once, before any write.
  virtual void reserve(std::uint32_t size) = 0;
  // Who opened the put, once, before any write; storages that do not care
  // ignore it.
  virtual void opened_by(net::ipv4) {}
};

}  // namespace kvnd::ferrycast
