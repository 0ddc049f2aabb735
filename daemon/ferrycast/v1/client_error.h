#pragma once
// A protocol failure of the version-1 client, as an error value
// {major, minor, value}: "ferrycast::error (InitializeRsp, RetriesExhausted, 3)".

#include <cstdint>
#include <stdexcept>

namespace kvnd::ferrycast::v1::client {

class error : public std::runtime_error {
 public:
  error(std::uint32_t major, std::uint32_t minor, std::uint32_t value);

  std::uint32_t major_code() const noexcept { return major_; }
  std::uint32_t minor_code() const noexcept { return minor_; }
  std::uint32_t value() const noexcept { return value_; }

 private:
  std::uint32_t major_;
  std::uint32_t minor_;
  std::uint32_t value_;
};

}  // namespace kvnd::ferrycast::v1::client
