#include "common/ferrycast/v2/client_error.h"

#include <cstdio>

#include "common/ferrycast/v2/codes.h"

namespace kvnd::ferrycast::v2::client {

namespace {
std::string describe(std::uint32_t major, std::uint32_t minor, std::uint32_t value) {
  char text[128];
  // The value prints as signed, so 0xFFFFFFFF reads -1.
  std::snprintf(text, sizeof text, "ferry cast error (%s, %s, %d)", major_name(major), minor_name(minor),
                static_cast<int>(value));
  return text;
}
}  // namespace

error::error(std::uint32_t major, std::uint32_t minor, std::uint32_t value)
    : std::runtime_error(describe(major, minor, value)), major_(major), minor_(minor), value_(value) {}

}  // namespace kvnd::ferrycast::v2::client
