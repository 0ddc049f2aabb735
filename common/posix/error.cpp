#include "common/posix/error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace posix {

namespace {
std::string describe(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (" + std::to_string(code) + ")";
}
}  // namespace

error::error(int code) : std::runtime_error(describe(code)), code_(code) {}

error::error(int code, const std::string& subject) : std::runtime_error(subject + ": " + describe(code)), code_(code) {}

void throw_errno() { throw error(errno); }

}  // namespace posix
