#include "daemon/ferrycast/v1/client_error.h"

#include <string>

#include "daemon/ferrycast/v1/codes.h"

namespace kvnd::ferrycast::v1::client {

namespace {
std::string describe(std::uint32_t major, std::uint32_t minor, std::uint32_t value) {
  return std::string("ferrycast::error (") + major_name(major) + ", " + minor_name(minor) + ", " +
         std::to_string(value) + ")";
}
}  // namespace

error::error(std::uint32_t major, std::uint32_t minor, std::uint32_t value)
    : std::runtime_error(describe(major, minor, value)), major_(major), minor_(minor), value_(value) {}

}  // namespace kvnd::ferrycast::v1::client
