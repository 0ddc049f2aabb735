#pragma once
// The Seatel controller's texts: command encodings and reply decoding.
// Failures are acu::exception (code 8 for replies that are not what was
// asked for) unless noted.

#include <cstdint>
#include <string>

#include "daemon/acu/device.h"

namespace kvnd::acu::seatel {

struct position {
  std::int32_t latitude;   // millionths of a degree, north positive
  std::int32_t longitude;  // millionths of a degree, east positive
};

// Rejects a reply holding a byte outside the printable range other than
// CR, LF, TAB and DEL.
void check_not_corrupt(const std::string& reply);

// "@DDMM,N,DDDMM,E," and anything after the last comma.
position parse_position(const std::string& reply);
// The tenths of a degree after the first "H", in millionths of a degree.
std::int32_t parse_heading(const std::string& reply);
// The four status bytes after the first "S". Without "S" a runtime error,
// with fewer bytes std::out_of_range.
acu_state decode_status(const std::string& reply, bool ignore_error);
// The byte in "m0ddd"; failure_text names the register.
std::uint8_t parse_register(const std::string& reply, const char* failure_text);
// The polarization read back: 0 none, 1 horizontal, 2 vertical.
std::uint32_t parse_polarization(const std::string& reply);

// The orbital position (millionths of a degree, east positive) in the
// controller's tenths of a degree 0..3599, counted the other way round.
int tenths_of_longitude(std::int32_t orbital_position);
// "%c%04d\r": a setting of one letter and four digits.
std::string setting(char letter, int value);
// The polarization setting: "000" none, "002" horizontal, "004" vertical.
std::string polarization_setting(std::uint32_t polarization);

}  // namespace kvnd::acu::seatel
