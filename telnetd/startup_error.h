#pragma once
// A failure that stops the server before it serves; the text is what the
// operator sees.

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/posix/error.h"

namespace telnetd {

class startup_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // "<what>: <system text>", as perror() reports it.
  startup_error(const std::string& what, const posix::error& cause)
      : std::runtime_error(what + ": " + std::strerror(cause.code())) {}
};

}  // namespace telnetd
