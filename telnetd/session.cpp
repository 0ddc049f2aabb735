#include "telnetd/session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/io/input_stream.h"
#include "common/posix/error.h"
#include "telnetd/telnet.h"

namespace telnetd {

namespace {

// A hang-up or error shows only when the descriptor is read or written.
constexpr short readable = POLLIN | POLLHUP | POLLERR;
constexpr short writable = POLLOUT | POLLHUP | POLLERR;

constexpr std::uint8_t ctrl_c = 3;

bool nothing_happened() { return errno == EINTR || errno == EAGAIN; }

// Bytes read, 0 when nothing was there, -1 at end of file or on failure.
ssize_t checked_read(ssize_t result) {
  // A result of 0 falls through to -1: recv gives it when the client has closed its side.
  if (result > 0) return result;
  if (result < 0 && nothing_happened()) return 0;
  return -1;
}

// Bytes written, 0 when there was no room, -1 on failure (reported).
ssize_t checked_write(ssize_t result) {
  if (result >= 0) return result;
  if (nothing_happened()) return 0;
  std::fprintf(stderr, "write: %s\n", std::strerror(errno));
  return -1;
}

}  // namespace

session::session(net::tcp_socket connection, pty_master terminal)
    : socket(std::move(connection)), pty(std::move(terminal)) {
  to_client_.append(telnet::opening_commands);
}

short session::socket_events() const {
  return static_cast<short>((to_terminal_.full() ? 0 : POLLIN) | (to_client_.empty() ? 0 : POLLOUT));
}

short session::pty_events() const {
  return static_cast<short>((to_client_.full() ? 0 : POLLIN) | (to_terminal_.empty() ? 0 : POLLOUT));
}

bool session::transfer(short socket_ready, short pty_ready) {
  if ((pty_ready & writable) && !to_terminal_.empty() && !write_terminal()) return false;
  if ((socket_ready & writable) && !to_client_.empty() && !write_client()) return false;
  // The full test is needed even when the poll did not ask for input, as a hang-up is reported
  // regardless. A full ring gives an empty run, and a read of no bytes returns 0, which
  // checked_read would take for end of file.
  if ((socket_ready & readable) && !to_terminal_.full() && !read_client()) return false;
  if ((pty_ready & readable) && !to_client_.full() && !read_terminal()) return false;
  return true;
}

bool session::write_terminal() {
  const auto bytes = to_terminal_.stored_run();
  const ssize_t written = checked_write(::write(pty.fd(), bytes.data(), bytes.size()));
  if (written < 0) return false;
  to_terminal_.taken(static_cast<std::size_t>(written));
  return true;
}

bool session::write_client() {
  const auto bytes = to_client_.stored_run();
  // Without MSG_NOSIGNAL a client that has gone could raise SIGPIPE and end the server with all
  // its sessions; this way send fails with EPIPE and this session alone ends.
  const ssize_t written = checked_write(::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
  if (written < 0) return false;
  to_client_.taken(static_cast<std::size_t>(written));
  return true;
}

bool session::read_client() {
  const auto room = to_terminal_.free_run();
  const ssize_t received = checked_read(::recv(socket.fd(), room.data(), room.size(), 0));
  if (received < 0) return false;
  // The filter works in place inside the free run, and only the data bytes it leaves are counted
  // as stored. A read made up of commands alone stores 0 bytes, which is no end of file.
  to_terminal_.stored(filter_.remove_commands(room.first(static_cast<std::size_t>(received))));
  return true;
}

bool session::read_terminal() {
  const auto room = to_client_.free_run();
  const ssize_t received = checked_read(::read(pty.fd(), room.data(), room.size()));
  if (received < 0) return false;
  const auto output = room.first(static_cast<std::size_t>(received));
  // These bytes are only reported, one message for each; they stay in the output and go to the
  // client.
  for (std::size_t n = std::count(output.begin(), output.end(), ctrl_c); n > 0; --n) {
    std::fputs("found <CTRL>-<C> in data!\n", stderr);
  }
  to_client_.stored(output.size());
  return true;
}

void session::command(std::uint8_t verb, std::uint8_t option) {
  static constexpr std::uint8_t accept_window_size[] = {telnet::iac, telnet::do_, telnet::naws};
  // Without room the answer is lost; a client offers the option once, at
  // the start, when the buffer is nearly empty.
  if (verb == telnet::will && option == telnet::naws) to_client_.append(accept_window_size);
}

void session::subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) {
  if (option != telnet::naws || payload.size() != 4) return;
  io::packet::input_stream in(payload);
  // The client sends the width first, while set_window_size takes the rows first. A payload of 0
  // 80 0 24 means 80 columns and 24 rows.
  const auto columns = in.read<std::uint16_t>();
  const auto rows = in.read<std::uint16_t>();
  pty.set_window_size(rows, columns);
}

}  // namespace telnetd
