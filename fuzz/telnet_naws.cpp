// A telnet client's bytes as one of telnetd's sessions takes them: the real
// session between a connected socket (a socketpair's end here) and a real
// pseudo-terminal, moved by the session's own transfers as the server loop
// polls for them, until the client has sent everything and closed its side.
// What the session must have done by then: the terminal's size is the one
// the last well-formed window-size subnegotiation (IAC SB NAWS, columns and
// rows in 16 bits each, IAC SE) gave, or untouched without one; and the
// client heard the opening commands, then IAC DO NAWS for at most every
// IAC WILL NAWS it sent.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fuzz/support/input.h"
#include "fuzz/support/private_member.h"
#include "telnetd/command_filter.h"
#include "telnetd/pty_master.h"
#include "telnetd/session.h"
#include "telnetd/telnet.h"

namespace {

struct fd_tag {
  using type = int net::socket::*;
};

}  // namespace

template struct fuzz::expose<fd_tag, &net::socket::fd_>;

namespace {

struct window {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  bool operator==(const window&) const = default;
};

// What the client asked for, read the way the telnet rules read it.
struct asked final : telnet::command_filter::events {
  std::optional<window> size;
  std::size_t offers = 0;  // IAC WILL NAWS
  void command(std::uint8_t verb, std::uint8_t option) override {
    if (verb == telnet::will && option == telnet::naws) ++offers;
  }
  void subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    if (option != telnet::naws || payload.size() != 4) return;
    size = window{static_cast<std::uint16_t>(payload[0] << 8 | payload[1]),
                  static_cast<std::uint16_t>(payload[2] << 8 | payload[3])};
  }
};

asked read_request(fuzz::bytes_view input) {
  asked a;
  telnet::command_filter filter(a);
  std::vector<std::uint8_t> bytes(input.begin(), input.end());
  filter.remove_commands(bytes);
  return a;
}

// Reads what is waiting on fd (non-blocking), appending it to into when
// given.
void drain(int fd, std::vector<std::uint8_t>* into) {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return;
    if (into != nullptr) into->insert(into->end(), buffer, buffer + got);
  }
}

[[noreturn]] void fail(const char* what, std::span<const std::uint8_t> bytes = {}) {
  std::fprintf(stderr, "%s", what);
  for (const std::uint8_t b : bytes) std::fprintf(stderr, " %02x", b);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::bytes_view input(data, size);
  telnetd::pty_master terminal = telnetd::pty_master::open();
  // The login program's side, raw, so that the line discipline adds nothing.
  const int slave = ::open(terminal.slave_name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) fail("cannot open the terminal's slave side");
  termios raw{};
  if (::tcgetattr(slave, &raw) != 0) fail("cannot read the terminal's settings");
  ::cfmakeraw(&raw);
  if (::tcsetattr(slave, TCSANOW, &raw) != 0) fail("cannot make the terminal raw");
  const int pty = terminal.fd();

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("no socketpair");
  const int client = ends[0];
  ::fcntl(client, F_SETFL, O_NONBLOCK);
  net::tcp_socket connection;
  connection.*fuzz::private_member<fd_tag> = ends[1];
  telnetd::session session(std::move(connection), std::move(terminal));

  std::vector<std::uint8_t> heard;
  fuzz::bytes_view left = input;
  bool open = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (open && !left.empty()) {
      const ssize_t sent = ::send(client, left.data(), left.size(), MSG_NOSIGNAL);
      if (sent > 0) left = left.subspan(static_cast<std::size_t>(sent));
    }
    if (open && left.empty()) {
      ::shutdown(client, SHUT_WR);
      open = false;
    }
    pollfd ready[] = {{session.socket.fd(), session.socket_events(), 0}, {pty, session.pty_events(), 0}};
    ::poll(ready, 2, 1);
    if (!session.transfer(ready[0].revents, ready[1].revents)) break;
    drain(slave, nullptr);
    drain(client, &heard);
    if (std::chrono::steady_clock::now() > deadline) fail("the session did not end");
  }
  drain(client, &heard);

  const asked request = read_request(input);
  winsize now{};
  ::ioctl(pty, TIOCGWINSZ, &now);
  if (window{now.ws_col, now.ws_row} != request.size.value_or(window{}))
    fail("the terminal's size is not the one asked");
  const auto& opening = telnet::opening_commands;
  if (heard.size() < opening.size() || !std::equal(opening.begin(), opening.end(), heard.begin())) {
    fail("the opening commands did not come first");
  }
  const auto after = std::span<const std::uint8_t>(heard).subspan(opening.size());
  const std::size_t answers = after.size() / 3;
  if (after.size() % 3 != 0 || answers > request.offers) fail("the client heard more than it asked for:", after);
  for (std::size_t i = 0; i < answers; ++i) {
    const auto a = after.subspan(3 * i, 3);
    if (a[0] != telnet::iac || a[1] != telnet::do_ || a[2] != telnet::naws)
      fail("an answer other than DO NAWS:", after);
  }
  ::close(slave);
  ::close(client);
  return 0;
}
