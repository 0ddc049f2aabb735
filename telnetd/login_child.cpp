#include "telnetd/login_child.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace telnetd {

namespace {

// The child never returns into the server's code: a failure ends it here.
// Until the terminal is taken its messages go to the server's standard error,
// afterwards to the client.
[[noreturn]] void fail(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  ::_exit(1);
}

[[noreturn]] void fail_with_errno(const char* call) {
  std::fprintf(stderr, "%s: %s\n", call, std::strerror(errno));
  ::_exit(1);
}

void close_server_descriptors(int maxfd) {
  for (int fd = STDERR_FILENO + 1; fd <= maxfd; ++fd) ::close(fd);
}

// The slave becomes standard input, output and error and the controlling
// terminal of a new session, with this process in its foreground.
void take_terminal(const char* slave_name) {
  // A new session first: it has no controlling terminal, so the terminal
  // becomes ours only by the explicit request below.
  if (::setsid() < 0) fail_with_errno("setsid");
  const int tty = ::open(slave_name, O_RDWR | O_NOCTTY);
  if (tty < 0) fail("Could not open tty");
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (tty != fd && ::dup2(tty, fd) < 0) fail("Could not open tty");
  }
  if (tty > STDERR_FILENO) ::close(tty);
  if (::ioctl(STDIN_FILENO, TIOCSCTTY, 0) < 0 || ::tcsetpgrp(STDIN_FILENO, ::getpid()) < 0) {
    fail("could not set controlling tty");
  }
}

// Echo on; newlines out as CR LF and tabs as spaces; CR in as newline, and
// no flow control asked of the client.
void configure_terminal() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) < 0) return;
  settings.c_lflag |= ECHO;
  settings.c_oflag |= ONLCR | TAB3;
  settings.c_iflag |= ICRNL;
  settings.c_iflag &= ~IXOFF;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

std::size_t length(const char* from, const char* to) { return static_cast<std::size_t>(to - from); }

void write_all(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Copies the issue file to the terminal with a carriage return before each
// newline.
void show_issue(const char* path) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  char chunk[512];
  ssize_t size;
  while ((size = ::read(file, chunk, sizeof chunk)) > 0) {
    const char* start = chunk;
    const char* const end = chunk + size;
    while (const char* newline = static_cast<const char*>(std::memchr(start, '\n', length(start, end)))) {
      write_all(start, length(start, newline));
      write_all("\r\n", 2);
      start = newline + 1;
    }
    write_all(start, length(start, end));
  }
  ::close(file);
}

}  // namespace

void become_login(const login_setup& setup) {
  close_server_descriptors(setup.maxfd);
  take_terminal(setup.slave_name);
  configure_terminal();
  show_issue(setup.issue_path);
  ::execv(setup.argv_init[0], setup.argv_init);
  fail_with_errno("execv");
}

}  // namespace telnetd
