#pragma once
// An optional transform of every datagram a transfer sends and receives,
// supplied by the caller (the peer must apply the same one). The library
// only calls it; it never deletes it.

#include <cstdint>

#include "ferrycast2/export.h"

namespace ferrycast2 {

class FERRYCAST2_API ICrypto {
 public:
  // Transforms length bytes of data into out, which has room for capacity
  // (length + 18) bytes; returns the transformed length.
  virtual std::uint32_t encode(const void* data, std::uint32_t length, void* out, std::uint32_t capacity) = 0;
  // Undoes encode for length received bytes; in and out may be the same
  // buffer. Returns the length of the datagram.
  virtual std::uint32_t decode(const void* in, void* out, std::uint32_t length) = 0;

 protected:
  ICrypto() = default;
  ICrypto(const ICrypto&) = default;
  ICrypto& operator=(const ICrypto&) = default;
  ~ICrypto() = default;
};

}  // namespace ferrycast2
