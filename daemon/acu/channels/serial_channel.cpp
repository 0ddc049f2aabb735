#include "daemon/acu/channels/serial_channel.h"

#include <poll.h>

#include <cerrno>
#include <span>
#include <stdexcept>

#include "common/posix/error.h"
#include "daemon/acu/errors.h"

namespace kvnd::acu {

namespace {

bool not_now(int code) { return code == EAGAIN || code == EINTR; }

}  // namespace

line_device::serial_channel::serial_channel(line_device& owner, const serial_config& config)
    : owner_(owner), config_(config) {}

line_device::serial_channel::~serial_channel() {
  if (!port_.is_open()) return;
  try {
    owner_.on_disconnect();
  } catch (...) {
    // The port closes whatever the device thinks of it.
  }
}

void line_device::serial_channel::open_at_start() {
  try {
    open_session();
  } catch (const posix::serial_port::not_a_line&) {
    throw;
  } catch (const std::exception&) {
    // Not there or not answering yet: the first exchange tries again.
  }
}

void line_device::serial_channel::open_session() {
  port_.open(config_.line);
  received_.clear();
  try {
    owner_.on_connect(*this);
  } catch (const timeout&) {
    // A controller on a serial line greets, if at all, when it powers up,
    // not when the unit opens the port: a greeting that does not come is
    // no failure. What came of one the next write discards.
  } catch (...) {
    port_.close();
    throw;
  }
}

void line_device::serial_channel::lock() {
  if (!port_.is_open()) open_session();
}

template <class Fn>
auto line_device::serial_channel::closing_on_failure(Fn&& fn) {
  try {
    return fn();
  } catch (const timeout&) {
    throw;
  } catch (...) {
    // The next exchange opens the port again and starts clean.
    port_.close();
    received_.clear();
    throw;
  }
}

void line_device::serial_channel::lost() {
  port_.close();
  throw std::runtime_error("The connection was terminated");
}

void line_device::serial_channel::failed(int code) {
  if (code == EIO || code == ENXIO) lost();
  throw posix::error(code, config_.line.device);
}

void line_device::serial_channel::write(std::string_view text) {
  // Scheduled work may talk to the ACU outside an exchange.
  if (!port_.is_open()) open_session();
  closing_on_failure([&] {
    if (port_.discard_input() < 0) failed(errno);
    received_.clear();
    send_text(text);
  });
}

void line_device::serial_channel::send_text(std::string_view text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t wrote = port_.write_some(text.data() + sent, text.size() - sent);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && !not_now(errno)) failed(errno);
    const short events = port_.wait(POLLOUT, config_.timeout_ms);
    if (events == 0) throw timeout();
    if ((events & POLLOUT) == 0) lost();
  }
}

std::string line_device::serial_channel::read_until(std::size_t size, char terminator) {
  return closing_on_failure([&] { return receive_until(size, terminator); });
}

std::string line_device::serial_channel::receive_until(std::size_t size, char terminator) {
  for (;;) {
    if (auto reply = received_.take_through(terminator, size)) return *reply;
    const short events = port_.wait(POLLIN, config_.timeout_ms);
    if (events == 0) throw timeout();
    if ((events & POLLIN) == 0) lost();  // a hang-up or an error and nothing left to read
    const std::span<char> space = received_.free_space();
    const ssize_t got = port_.read_some(space.data(), space.size());
    if (got < 0 && not_now(errno)) continue;
    if (got == 0) lost();
    if (got < 0) failed(errno);
    received_.added(static_cast<std::size_t>(got));
  }
}

}  // namespace kvnd::acu
