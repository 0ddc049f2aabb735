// What a client of the TCP stream service (port 49152) sends on one
// connection, byte for byte: operations of one byte (0 download, 1 upload,
// 2 finish), names, plain files, packages ("pack") and LZMA packages
// ("lzma"). A whole unit (support/unit_tree.h) takes the connection as it
// takes one from the network: its service's listening thread accepts it and
// a connection thread of the service serves it with the unit's own limits,
// while this thread runs the unit's main queue (downloads opened there, the
// received files applied to the unit's items: parameter files, the service
// database, application packages). The client sends the input, then shuts
// its side and reads until the unit closes the connection.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/mcmd/ports.h"
#include "fuzz/support/memory_net.h"
#include "fuzz/support/unit_tree.h"

namespace {

// The whole conversation may take this long: a unit that keeps a connection
// beyond it hangs.
constexpr std::chrono::seconds conversation_limit{60};

// Sends what the socket takes; false once the unit has gone.
bool send_some(int fd, fuzz::bytes_view& left) {
  const ssize_t sent = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent > 0) left = left.subspan(static_cast<std::size_t>(sent));
  return sent >= 0 || errno == EAGAIN || errno == EINTR;
}

// Reads and drops what the unit answered; false at the end of the
// connection.
bool read_answers(int fd) {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) continue;
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

void converse(fuzz::unit& unit, int client, fuzz::bytes_view input) {
  const auto deadline = std::chrono::steady_clock::now() + conversation_limit;
  bool sending = true;
  for (;;) {
    if (sending && (!send_some(client, input) || input.empty())) {
      ::shutdown(client, SHUT_WR);
      sending = false;
    }
    if (!read_answers(client)) return;
    unit.settle_once();
    pollfd entry{client, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    ::poll(&entry, 1, 1);
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the unit kept the connection beyond %lld s\n",
                   static_cast<long long>(conversation_limit.count()));
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::unit unit;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  if (!fuzz::memory_net::offer_connection(kvnd::multicommand::stream_service_port, ends[1])) std::abort();
  converse(unit, ends[0], {data, size});
  ::close(ends[0]);
  unit.settle();
  return 0;
}
