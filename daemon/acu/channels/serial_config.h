#pragma once
// Where an ACU is reached over a serial line, from white-space separated
// fields: DEVICE[:BAUD[:FRAMING]] (posix/serial_settings.h) and optionally
// a time-out in milliseconds (100 when absent).

#include <string_view>

#include "common/posix/serial_settings.h"
#include "daemon/acu/channels/timeout_field.h"

namespace kvnd::acu {

struct serial_config {
  posix::serial_settings line;
  int timeout_ms = default_timeout_ms;
};

// Fails with the line settings' refusals ("Invalid serial device", "Invalid
// baud rate", ...) or "Invalid timeout value".
serial_config parse_serial_config(std::string_view text);

}  // namespace kvnd::acu
