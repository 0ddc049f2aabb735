/*
 * Carries a line device's commands and replies over TCP. Unless the channel is persistent, lock()
 * opens the connection for an exchange and unlock() closes it. write() discards old input from the
 * socket and the buffer before it sends, so that read_until() does not take a late reply to an
 * earlier command for the answer. Both run inside reconnecting_on_failure(), which lets a time-out
 * pass with the connection untouched.
 */
#include "daemon/acu/channels/socket_channel.h"

#include <sys/socket.h>

#include <cerrno>
#include <span>
#include <stdexcept>

#include "common/net/would_block.h"
#include "common/posix/error.h"
#include "daemon/acu/errors.h"

namespace kvnd::acu {

namespace {
constexpr std::size_t discard_chunk = 128;
}  // namespace

line_device::socket_channel::socket_channel(line_device& owner, const peer_config& config, bool persistent)
    : socket_port(config.peer, config.timeout_ms), owner_(owner), persistent_(persistent) {}

line_device::socket_channel::~socket_channel() {
  if (!is_open()) return;
  if (persistent_) {
    try {
      owner_.on_disconnect();
    } catch (...) {
      // The channel goes whatever the device thinks of it.
    }
  }
  close();
}

void line_device::socket_channel::open_session() {
  try {
    connect();
    received_.clear();
    owner_.on_connect(*this);
  } catch (...) {
    if (is_open()) close();
    throw;
  }
}

void line_device::socket_channel::lock() {
  if (!persistent_) open_session();
}

void line_device::socket_channel::unlock() {
  if (persistent_) return;
  // The device is told while the socket is still open.
  owner_.on_disconnect();
  close();
}

template <class Fn>
auto line_device::socket_channel::reconnecting_on_failure(Fn&& fn) {
  try {
    return fn();
  } catch (const timeout&) {
    throw;
  } catch (...) {
    // reconnect() swallows its own failures, so the rethrow below still passes on the one that led
    // here.
    if (persistent_) reconnect();
    throw;
  }
}

void line_device::socket_channel::reconnect() noexcept {
  if (is_open()) close();
  received_.clear();
  try {
    connect();
  } catch (...) {
    // The caller hears of the first failure; the next write connects anew.
    if (is_open()) close();
  }
}

void line_device::socket_channel::write(std::string_view text) {
  reconnecting_on_failure([&] {
    // An earlier reconnect() may have failed and left the socket closed. This path only connects:
    // on_connect is not called.
    if (persistent_ && !is_open()) connect();
    discard_waiting();
    received_.clear();
    send_text(text);
  });
}

void line_device::socket_channel::discard_waiting() {
  char chunk[discard_chunk];
  while (wait_readable(0)) {
    const ssize_t got = ::recv(fd(), chunk, sizeof chunk, 0);
    if (got == 0) return;  // the peer closed: the read will tell
    if (got < 0) posix::throw_errno();
  }
}

void line_device::socket_channel::send_text(std::string_view text) {
  if (send_when_writable(text.data(), text.size(), MSG_NOSIGNAL) < 0) posix::throw_errno();
}

std::string line_device::socket_channel::read_until(std::size_t size, char terminator) {
  return reconnecting_on_failure([&] { return receive_until(size, terminator); });
}

std::string line_device::socket_channel::receive_until(std::size_t size, char terminator) {
  for (;;) {
    // The buffer is looked at before the socket: a reply may have arrived together with the one
    // before it, and waiting for more bytes would then time out.
    if (auto reply = received_.take_through(terminator, size)) return *reply;
    // The time-out bounds each wait, not the whole reply: at 100 ms, a reply whose pieces come 80
    // ms apart is still received.
    if (!wait_readable(timeout_ms())) throw timeout();
    const std::span<char> space = received_.free_space();
    const ssize_t got = ::recv(fd(), space.data(), space.size(), 0);
    if (got < 0 && net::would_block(errno)) continue;  // nothing yet after all: wait again
    if (got == 0) throw std::runtime_error("The connection was terminated");
    if (got < 0) posix::throw_errno();
    received_.added(static_cast<std::size_t>(got));
  }
}

}  // namespace kvnd::acu
