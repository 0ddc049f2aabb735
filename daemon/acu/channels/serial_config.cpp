/*
 * Splits the text at white space into line settings and a time-out; a missing second field stays
 * empty and so becomes the default.
 */
#include "daemon/acu/channels/serial_config.h"

#include <sstream>
#include <string>

namespace kvnd::acu {

serial_config parse_serial_config(std::string_view text) {
  std::istringstream fields{std::string(text)};
  std::string device, timeout;
  fields >> device >> timeout;

  serial_config config;
  config.line = posix::parse_serial_settings(device);
  config.timeout_ms = parse_timeout_field(timeout);
  return config;
}

}  // namespace kvnd::acu
