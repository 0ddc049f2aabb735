#pragma once
// The optional last field of a channel configuration: the time-out of every
// wait on the link, in milliseconds.

#include <string>

namespace kvnd::acu {

constexpr int default_timeout_ms = 100;

// A decimal integer from 0 up; default_timeout_ms for an absent (empty)
// field. Fails with "Invalid timeout value".
int parse_timeout_field(const std::string& field);

}  // namespace kvnd::acu
