/*
 * Serves any number of TCP connections from one thread. run waits in poll on the listener and all
 * connections, lets serve handle those with something to read, and lets accept_one take a new one.
 * Each connection has its own session, which turns received bytes into commands and replies; the
 * transcript and the command count are shared by all.
 */
#include "tools/sim/acu/controller_server.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/net/socket.h"

namespace tarv::sim {

struct controller_server::connection {
  net::tcp_socket socket;
  std::unique_ptr<session> talk;
};

struct controller_server::state {
  net::tcp_socket listener;
  std::vector<connection> connections;
  std::function<std::unique_ptr<session>()> open_session;
  transcript log;
  unsigned drop_after = 0;
  // Counts over all connections and is not reset, so the drop is tied to the Nth command of the
  // whole run.
  unsigned commands = 0;

  explicit state(const std::string& path) : log(path) {}
};

controller_server::controller_server(const server_settings& settings,
                                     std::function<std::unique_ptr<session>()> open_session)
    : state_(std::make_unique<state>(settings.transcript_path)) {
  state_->open_session = std::move(open_session);
  state_->drop_after = settings.drop_after;
  state_->listener.open();
  // Has to come before bind to have an effect; it lets a restarted simulator take the port again
  // while old connections are still timing out.
  state_->listener.set_reuse_address(true);
  state_->listener.bind(settings.listen);
  state_->listener.listen(8);
}

// Defined here because state is incomplete in the header, and unique_ptr needs the full type to
// delete it.
controller_server::~controller_server() = default;

net::endpoint controller_server::local() const { return state_->listener.local_endpoint(); }

void controller_server::accept_one() {
  connection c{state_->listener.accept(), state_->open_session()};
  state_->log.write("connect");
  const std::string hello = c.talk->greeting();
  if (!hello.empty()) c.socket.send_all({reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()});
  state_->connections.push_back(std::move(c));
}

// Returns false when the connection is to be given up; run then leaves it out of the list it
// keeps.
bool controller_server::serve(connection& c) {
  std::uint8_t buffer[1024];
  std::size_t got = 0;
  try {
    got = c.socket.receive_some(buffer);
  } catch (const std::exception&) {
    got = 0;  // a reset is an end like any other
  }
  if (got == 0) {
    state_->log.write("disconnect");
    return false;
  }
  for (const exchange& e : c.talk->receive({reinterpret_cast<const char*>(buffer), got})) {
    state_->log.write("recv", e.command);
    // With drop_after at 3, the third command is logged but gets no reply, and any further
    // commands from the same read are discarded. At 0 the first count, 1, is already past it.
    if (++state_->commands == state_->drop_after) {
      state_->log.write("drop");
      return false;
    }
    if (e.silent || e.reply.empty()) continue;
    try {
      c.socket.send_all({reinterpret_cast<const std::uint8_t*>(e.reply.data()), e.reply.size()});
    } catch (const std::exception&) {
      state_->log.write("disconnect");
      return false;
    }
  }
  return true;
}

void controller_server::run() {
  for (;;) {
    // Rebuilt each round, with the listener at index 0, so connection i is found at watched[i +
    // 1].
    std::vector<pollfd> watched{{state_->listener.fd(), POLLIN, 0}};
    for (const connection& c : state_->connections) watched.push_back({c.socket.fd(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      // A signal interrupted the wait; nothing has been lost, so it simply starts again.
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
    }
    std::vector<connection> kept;
    for (std::size_t i = 0; i < state_->connections.size(); ++i) {
      connection& c = state_->connections[i];
      // Any event counts, not just POLLIN: a hang-up or error also goes to serve, whose read finds
      // the end. Quiet connections are kept without a read.
      if (watched[i + 1].revents == 0 || serve(c)) kept.push_back(std::move(c));
    }
    state_->connections = std::move(kept);
    // Comes last because accept_one adds to connections, and the loop above relies on that list
    // matching watched.
    if (watched[0].revents & POLLIN) accept_one();
  }
}

}  // namespace tarv::sim
