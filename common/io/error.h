#pragma once
// Errors of the packet streams and of the stream adaptors.

#include <stdexcept>

namespace io {

class error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read needed more bytes than the stream had left.
class underflow : public error {
 public:
  underflow() : error("underflow") {}
};

// A write needed more room than the stream had left.
class overflow : public error {
 public:
  overflow() : error("overflow") {}
};

}  // namespace io
