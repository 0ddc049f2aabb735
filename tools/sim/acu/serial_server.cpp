#include "tools/sim/acu/serial_server.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tarv::sim {

namespace {

constexpr auto reopen_period = std::chrono::milliseconds(200);
constexpr int send_timeout_ms = 1000;

bool not_now(int code) { return code == EAGAIN || code == EINTR; }

}  // namespace

serial_server::serial_server(const server_settings& settings, std::unique_ptr<session> talk)
    : line_(*settings.serial), talk_(std::move(talk)), log_(settings.transcript_path) {
  open();
  const std::string hello = talk_->greeting();
  if (!hello.empty()) send(hello);
}

void serial_server::open() {
  port_.open(line_);
  port_.discard_input();
  log_.write("open");
}

bool serial_server::send(const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t wrote = port_.write_some(bytes.data() + sent, bytes.size() - sent);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && !not_now(errno)) {
      return false;
    } else if ((port_.wait(POLLOUT, send_timeout_ms) & POLLOUT) == 0) {
      return false;  // the line takes nothing: what is left is lost
    }
  }
  return true;
}

bool serial_server::serve() {
  const short events = port_.wait(POLLIN, -1);
  if ((events & POLLIN) == 0) return false;
  char buffer[1024];
  const ssize_t got = port_.read_some(buffer, sizeof buffer);
  if (got < 0 && not_now(errno)) return true;
  if (got <= 0) return false;
  for (const exchange& e : talk_->receive({buffer, static_cast<std::size_t>(got)})) {
    log_.write("recv", e.command);
    if (e.silent || e.reply.empty()) continue;
    if (!send(e.reply)) return false;
  }
  return true;
}

void serial_server::reopen() {
  log_.write("hangup");
  port_.close();
  for (;;) {
    std::this_thread::sleep_for(reopen_period);
    try {
      open();
      return;
    } catch (const std::exception&) {
      // Still gone; look again.
    }
  }
}

void serial_server::run() {
  for (;;) {
    if (!serve()) reopen();
  }
}

}  // namespace tarv::sim
