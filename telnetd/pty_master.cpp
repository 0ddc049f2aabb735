#include "telnetd/pty_master.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/posix/error.h"

namespace telnetd {

pty_master pty_master::open() {
  const int fd = posix::check(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  char name[128];
  // ptsname_r returns its error number; the other two set errno.
  const int code = ::grantpt(fd) < 0 || ::unlockpt(fd) < 0 ? errno : ::ptsname_r(fd, name, sizeof name);
  // No pty_master owns fd yet, so it is closed by hand; the error was saved before, since close
  // may change errno.
  if (code != 0) {
    ::close(fd);
    throw posix::error(code);
  }
  return pty_master(fd, name);
}

pty_master::pty_master(pty_master&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), slave_name_(std::move(other.slave_name_)) {}

pty_master::~pty_master() {
  if (fd_ >= 0) ::close(fd_);
}

void pty_master::set_window_size(std::uint16_t rows, std::uint16_t columns) const noexcept {
  const winsize size{rows, columns, 0, 0};
  ::ioctl(fd_, TIOCSWINSZ, &size);
}

}  // namespace telnetd
