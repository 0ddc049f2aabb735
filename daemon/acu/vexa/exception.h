#pragma once
// A failure the VEXA controller reported, or a request the driver no longer
// supports. The code is the controller's reply status (1 for the
// unsupported request).

#include <stdexcept>
#include <string>

namespace kvnd::acu::vexa {

class exception : public std::runtime_error {
 public:
  exception(const std::string& text, int code) : std::runtime_error(text), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

}  // namespace kvnd::acu::vexa
