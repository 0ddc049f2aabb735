#pragma once
// Failures of the version-2 client: a protocol failure as an error value
// {major, minor, value}, and a transfer the peer refused.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kvnd::ferrycast::v2::client {

// Reads "ferry cast error (InitializeRsp, RetriesExhausted, 3)".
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

// The peer answered the open command with a non-zero status; the text is the
// one it sent along.
class mcm_error : public std::runtime_error {
 public:
  mcm_error(std::uint8_t status, const std::string& text) : std::runtime_error(text), status_(status) {}
  std::uint8_t status() const noexcept { return status_; }

 private:
  std::uint8_t status_;
};

}  // namespace kvnd::ferrycast::v2::client
