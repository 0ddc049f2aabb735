#include "daemon/acu/channels/timeout_field.h"

#include <charconv>
#include <stdexcept>

namespace kvnd::acu {

int parse_timeout_field(const std::string& field) {
  if (field.empty()) return default_timeout_ms;
  int value = 0;
  const char* end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  // A negative wait would never end: it is refused with the malformed ones.
  if (error != std::errc() || stop != end || value < 0) throw std::runtime_error("Invalid timeout value");
  return value;
}

}  // namespace kvnd::acu
