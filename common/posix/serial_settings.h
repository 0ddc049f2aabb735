#pragma once
// How a serial line is set up, from the text DEVICE[:BAUD[:FRAMING]]: the
// device's path, the speed (9600 when absent) and the framing, data bits,
// parity and stop bits as in "8N1" (the default), optionally followed by
// ",rtscts" (hardware flow control) and ",xonxoff" (software flow control).
// Neither flow control is on unless asked for.
//
// The path may hold ":" itself (the names under /dev/serial/by-path do):
// the speed and the framing are the last one or two ":" fields made only of
// letters, digits and ",".

#include <termios.h>

#include <string>
#include <string_view>

namespace posix {

struct serial_settings {
  static constexpr unsigned default_baud = 9600;

  std::string device;
  unsigned baud = default_baud;
  unsigned data_bits = 8;  // 7 or 8
  char parity = 'N';       // 'N', 'E' or 'O'
  unsigned stop_bits = 1;  // 1 or 2
  bool rtscts = false;
  bool xonxoff = false;

  friend bool operator==(const serial_settings&, const serial_settings&) = default;
};

// Fails with "Invalid serial device", "Invalid baud rate", "Invalid data
// bits", "Invalid parity", "Invalid stop bits" or "Invalid flow control".
// Only speeds from 1200 to 115200 that the line discipline knows are taken.
serial_settings parse_serial_settings(std::string_view text);

// The line discipline's code of a speed that parse_serial_settings takes.
speed_t speed_code(unsigned baud);

// "DEVICE:BAUD:FRAMING[,rtscts][,xonxoff]", which parses back to the same.
std::string to_text(const serial_settings& settings);

}  // namespace posix
