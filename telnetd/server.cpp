#include "telnetd/server.h"

#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "common/net/accept_rest.h"
#include "common/posix/error.h"
#include "telnetd/login_child.h"

namespace telnetd {

namespace {

// A descriptor with nothing to wait for is left out of the wait altogether,
// so that a hang-up cannot wake the loop before the session can act on it.
pollfd watch(int fd, short events) { return {events != 0 ? fd : -1, events, 0}; }

}  // namespace

server::server(net::tcp_socket listener, std::string login_program, std::string issue_path)
    : listener_(std::move(listener)),
      loginpath(std::move(login_program)),
      argv_init{loginpath.data(), nullptr},
      issue_path_(std::move(issue_path)),
      maxfd(listener_.fd()) {
  listener_.set_non_blocking(true);
}

void server::run() {
  for (;;) {
    std::vector<pollfd> ready = wait_list();
    const int woken =
        ::poll(ready.data(), ready.size(), accept_paused_ ? static_cast<int>(net::accept_rest_period.count()) : -1);
    if (woken < 0) {
      if (errno == EINTR) continue;
      posix::throw_errno();
    }
    if (woken == 0) accept_paused_ = false;
    serve_sessions(ready);
    if (ready.front().revents != 0) accept_connection();
  }
}

// The listener first, then each session's socket and pty in list order.
std::vector<pollfd> server::wait_list() const {
  std::vector<pollfd> list{{listener_.fd(), static_cast<short>(accept_paused_ ? 0 : POLLIN), 0}};
  for (const session& s : sessions) {
    list.push_back(watch(s.socket.fd(), s.socket_events()));
    list.push_back(watch(s.pty.fd(), s.pty_events()));
  }
  return list;
}

void server::serve_sessions(const std::vector<pollfd>& ready) {
  auto result = ready.begin() + 1;
  for (auto s = sessions.begin(); s != sessions.end(); result += 2) {
    s = s->transfer(result[0].revents, result[1].revents) ? std::next(s) : end_session(s);
  }
}

void server::accept_connection() {
  net::endpoint peer;
  net::tcp_socket connection;
  try {
    connection = listener_.accept(&peer);
  } catch (const posix::error& failure) {
    // The client gave up before we took it, or we have no descriptor or
    // memory to spare.
    accept_paused_ = net::accept_should_rest(failure.code());
    return;
  }
  ::syslog(LOG_INFO, "connection from: %s\n", peer.address.to_string().c_str());
  connection.set_non_blocking(true);
  create_session(std::move(connection));
}

void server::create_session(net::tcp_socket connection) {
  std::optional<pty_master> pty;
  try {
    pty.emplace(pty_master::open());
  } catch (const posix::error&) {
    std::fputs("All network ports in use!\n", stderr);
    return;  // closes the connection
  }
  session& fresh = sessions.emplace_front(std::move(connection), std::move(*pty));
  maxfd = std::max({maxfd, fresh.socket.fd(), fresh.pty.fd()});

  std::fflush(nullptr);  // or the child would inherit what stdio holds
  const pid_t pid = ::fork();
  if (pid == 0) become_login({fresh.pty.slave_name().c_str(), maxfd, issue_path_.c_str(), argv_init.data()});
  if (pid < 0) {
    std::fprintf(stderr, "fork: %s\n", std::strerror(errno));
    end_session(sessions.begin());
    return;
  }
  fresh.pid = pid;
}

server::session_list::iterator server::end_session(session_list::iterator ending) {
  accept_paused_ = false;  // its descriptors are free again
  if (ending->pid > 0) {
    ::kill(ending->pid, SIGKILL);
    while (::waitpid(ending->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  const int highest = maxfd;
  if (ending->socket.fd() == highest) --maxfd;
  if (ending->pty.fd() == highest) --maxfd;
  return sessions.erase(ending);  // closes both descriptors
}

}  // namespace telnetd
