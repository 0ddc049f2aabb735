#pragma once
// A pseudo-terminal pair standing in for a serial line in tests: the code
// under test opens the near end by its path (/dev/pts/N) as its serial
// device; the test talks through the far end (the master). The pair holds
// a descriptor of the near end itself, raw, so that nothing is echoed
// before the code under test sets the line up, and so that the far end
// never sees a hang-up when the code under test closes its end.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarv::testing {

class pty_pair {
 public:
  pty_pair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
    path_ = ::ptsname(master_);
    near_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios line{};
    if (near_ < 0 || ::tcgetattr(near_, &line) != 0) throw std::runtime_error("cannot open " + path_);
    ::cfmakeraw(&line);
    ::tcsetattr(near_, TCSANOW, &line);
  }
  pty_pair(const pty_pair&) = delete;
  pty_pair& operator=(const pty_pair&) = delete;
  ~pty_pair() { hang_up(); }

  const std::string& path() const { return path_; }
  int master() const { return master_; }

  void send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(master_, bytes.data(), bytes.size());
      if (wrote > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
      } else if (errno == EAGAIN || errno == EINTR) {
        pollfd entry{master_, POLLOUT, 0};
        ::poll(&entry, 1, 100);
      } else {
        throw std::runtime_error("cannot write to the pty");
      }
    }
  }
  // What arrives within wait: the first bytes and those that follow them at
  // once. Empty when nothing came.
  std::string receive(std::chrono::milliseconds wait) const {
    std::string got;
    for (int timeout = static_cast<int>(wait.count());; timeout = 20) {
      pollfd entry{master_, POLLIN, 0};
      if (::poll(&entry, 1, timeout) <= 0 || (entry.revents & POLLIN) == 0) return got;
      char chunk[512];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) return got;
      got.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // True once bytes sent from the far end wait, unread, at the near end.
  bool near_end_has_input(std::chrono::milliseconds wait) const {
    pollfd entry{near_, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0 && (entry.revents & POLLIN) != 0;
  }
  // The near end's settings as the line discipline holds them.
  termios near_end_settings() const {
    termios line{};
    if (::tcgetattr(master_, &line) != 0) throw std::runtime_error("tcgetattr");
    return line;
  }
  // Closes the far end (and the pair's own near descriptor): whoever has
  // the near end open sees a hang-up, and the path goes away.
  void hang_up() {
    if (near_ >= 0) ::close(near_);
    if (master_ >= 0) ::close(master_);
    near_ = master_ = -1;
  }

 private:
  int master_ = -1;
  int near_ = -1;
  std::string path_;
};

}  // namespace tarv::testing
