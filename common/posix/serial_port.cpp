#include "common/posix/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "common/posix/error.h"

namespace posix {

namespace {

tcflag_t character_size(unsigned data_bits) { return data_bits == 7 ? CS7 : CS8; }

void set_up_line(int fd, const serial_settings& s) {
  termios line{};
  if (::tcgetattr(fd, &line) < 0) {
    if (errno == ENOTTY) throw serial_port::not_a_line("Invalid serial device '" + s.device + "': not a serial line");
    throw error(errno, s.device);
  }
  line = line_termios(s, line);
  if (::tcsetattr(fd, TCSANOW, &line) < 0) throw error(errno, s.device);
}

}  // namespace

termios line_termios(const serial_settings& s, termios line) {
  ::cfmakeraw(&line);
  // cfmakeraw leaves the sending side of software flow control alone.
  line.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // No modem control lines: a three-wire line has no carrier to wait for.
  line.c_cflag |= CLOCAL | CREAD | character_size(s.data_bits);
  if (s.parity != 'N') {
    line.c_cflag |= PARENB | (s.parity == 'O' ? PARODD : 0);
    line.c_iflag |= INPCK;
  }
  if (s.stop_bits == 2) line.c_cflag |= CSTOPB;
  if (s.rtscts) line.c_cflag |= CRTSCTS;
  if (s.xonxoff) line.c_iflag |= IXON | IXOFF;
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  const speed_t speed = speed_code(s.baud);
  ::cfsetispeed(&line, speed);
  ::cfsetospeed(&line, speed);
  return line;
}

serial_port::serial_port(serial_port&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

serial_port& serial_port::operator=(serial_port&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

serial_port::~serial_port() { close(); }

void serial_port::open(const serial_settings& s) {
  close();
  // Non-blocking, so that the open does not wait for a carrier either.
  const int fd = ::open(s.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EISDIR) throw not_a_line("Invalid serial device '" + s.device + "': not a character device");
    throw error(errno, s.device);
  }
  fd_ = fd;
  try {
    struct stat status {};
    if (::fstat(fd_, &status) < 0) throw error(errno, s.device);
    if (!S_ISCHR(status.st_mode)) throw not_a_line("Invalid serial device '" + s.device + "': not a character device");
    set_up_line(fd_, s);
  } catch (...) {
    close();
    throw;
  }
}

void serial_port::close() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

short serial_port::wait(short events, int timeout_ms) const {
  pollfd entry{fd_, events, 0};
  const int ready = ::poll(&entry, 1, timeout_ms);
  if (ready < 0) throw_errno();
  return ready == 0 ? 0 : entry.revents;
}

int serial_port::discard_input() const { return ::tcflush(fd_, TCIFLUSH); }

ssize_t serial_port::read_some(void* bytes, std::size_t size) const { return ::read(fd_, bytes, size); }

ssize_t serial_port::write_some(const void* bytes, std::size_t size) const { return ::write(fd_, bytes, size); }

}  // namespace posix
