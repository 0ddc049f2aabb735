#pragma once
// Serves telnet sessions from a listening socket: one readiness wait over the
// listener and every session, and for each connection a child process running
// the login program on a pseudo-terminal of its own.

#include <poll.h>

#include <array>
#include <list>
#include <string>
#include <vector>

#include "common/net/socket.h"
#include "telnetd/session.h"

namespace telnetd {

class server {
 public:
  server(net::tcp_socket listener, std::string login_program, std::string issue_path);
  server(const server&) = delete;
  server& operator=(const server&) = delete;

  // Serves until a wait fails (posix::error).
  [[noreturn]] void run();

 private:
  using session_list = std::list<session>;

  std::vector<pollfd> wait_list() const;
  void serve_sessions(const std::vector<pollfd>& ready);
  void accept_connection();
  void create_session(net::tcp_socket connection);
  session_list::iterator end_session(session_list::iterator ending);

  net::tcp_socket listener_;
  std::string loginpath;
  std::array<char*, 2> argv_init;
  std::string issue_path_;
  int maxfd;              // the highest descriptor open, for the children to close
  session_list sessions;  // newest first
  // No descriptor was free for the last connection: the listener rests
  // until a session ends or a second has passed, instead of waking the
  // loop again at once for the connection still waiting.
  bool accept_paused_ = false;
};

}  // namespace telnetd
