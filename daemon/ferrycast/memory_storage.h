#pragma once
// Storages over a byte vector in memory.

#include <cstdint>
#include <vector>

#include "daemon/ferrycast/storage.h"

namespace kvnd::ferrycast {

class imstorage final : public referenced_impl<istorage> {
 public:
  explicit imstorage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Fails with "read past end of storage" beyond the bytes.
  void read(void* buffer, std::size_t length, std::uint32_t offset) override;
  std::uint32_t size() override;

 private:
  std::vector<std::uint8_t> bytes_;
};

class omstorage final : public referenced_impl<ostorage> {
 public:
  // Fails with "write past end of storage" beyond the reserved size.
  void write(const void* buffer, std::size_t length, std::uint32_t offset) override;
  // Resizes the vector; new bytes are zero.
  void reserve(std::uint32_t size) override { bytes_.resize(size); }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kvnd::ferrycast
