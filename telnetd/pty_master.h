#pragma once
// The master side of a new pseudo-terminal, granted and unlocked, non-blocking
// and closed on exec. Opening fails with posix::error.

#include <cstdint>
#include <string>
#include <utility>

namespace telnetd {

class pty_master {
 public:
  static pty_master open();

  pty_master(pty_master&& other) noexcept;
  pty_master& operator=(pty_master&&) = delete;
  pty_master(const pty_master&) = delete;
  ~pty_master();

  int fd() const { return fd_; }
  const std::string& slave_name() const { return slave_name_; }

  // Tells the terminal (and so its foreground programs) its size; a size the
  // terminal refuses is left out.
  void set_window_size(std::uint16_t rows, std::uint16_t columns) const noexcept;

 private:
  pty_master(int fd, std::string slave_name) : fd_(fd), slave_name_(std::move(slave_name)) {}

  int fd_;
  std::string slave_name_;
};

}  // namespace telnetd
