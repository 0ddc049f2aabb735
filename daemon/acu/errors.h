#pragma once
// Failures of ACU drivers. Their texts are what the operator sees.

#include <stdexcept>
#include <string>

namespace kvnd::acu {

// A failure the ACU itself caused: its code says which kind.
class exception : public std::runtime_error {
 public:
  enum : int {
    bad_reply = 8,        // a reply that is corrupt, malformed or not the expected answer
    setting_refused = 9,  // a setting the ACU did not accept or that did not read back equal
  };

  exception(const std::string& text, int code) : std::runtime_error(text), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// No reply within the link's time-out.
class timeout : public std::runtime_error {
 public:
  timeout() : std::runtime_error("A timeout occured while communicating to the ACU!") {}
};

}  // namespace kvnd::acu
