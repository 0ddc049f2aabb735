#pragma once
// A failed system call, carrying its error number. The message is the system's
// text for the number followed by the number: "No such file or directory (2)",
// after what the call was about when that is given: "/dev/ttyS0: No such
// file or directory (2)".

#include <stdexcept>
#include <string>

namespace posix {

class error : public std::runtime_error {
 public:
  explicit error(int code);
  error(int code, const std::string& subject);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Throws posix::error with the current errno.
[[noreturn]] void throw_errno();

// Returns result unless it is negative, in which case it throws with errno.
template <class T>
T check(T result) {
  if (result < 0) throw_errno();
  return result;
}

}  // namespace posix
