#pragma once
// A serial line opened by its path: non-blocking, raw, at the speed and
// framing of its settings. Opens exactly the path it is given (following
// links, never creating anything) and only a terminal device, and never
// becomes anybody's controlling terminal.

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <stdexcept>

#include "common/posix/serial_settings.h"

namespace posix {

// The line settings that open gives a line: current with the settings'
// speed and framing, raw (no echo, no line editing, no character
// translation), without modem control, reads that return what is there.
termios line_termios(const serial_settings& settings, termios current);

class serial_port {
 public:
  // The path names something that is no serial line: a regular file, a
  // directory, a character device that is no terminal.
  class not_a_line : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  serial_port() = default;
  serial_port(serial_port&& other) noexcept;
  serial_port& operator=(serial_port&& other) noexcept;
  serial_port(const serial_port&) = delete;
  serial_port& operator=(const serial_port&) = delete;
  ~serial_port();

  // Fails with not_a_line, or with posix::error naming the path when the
  // device cannot be opened or set up (not there, busy, not permitted).
  void open(const serial_settings& settings);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close() noexcept;

  // Waits at most timeout_ms (0: only looks) for events; returns the poll
  // events that came, POLLHUP and POLLERR among them, or 0 when the time
  // passed. A failing wait is a posix::error.
  short wait(short events, int timeout_ms) const;
  // One call each: drop what the line received and nobody read yet, read,
  // write. The result and errno are as the call left them.
  int discard_input() const;
  ssize_t read_some(void* bytes, std::size_t size) const;
  ssize_t write_some(const void* bytes, std::size_t size) const;

 private:
  int fd_ = -1;
};

}  // namespace posix
