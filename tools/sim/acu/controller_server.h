#pragma once
// The TCP face of a simulated antenna controller: accepts any number of
// connections, feeds each one's bytes to its own session of the controller
// and sends the replies back. Optionally writes a transcript (lines
// "connect", "recv COMMAND", "drop", "disconnect") and drops a connection
// once, after a given number of commands, to make a link fail.
// Single-threaded.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/net/address.h"
#include "common/posix/serial_settings.h"
#include "tools/sim/acu/transcript.h"

namespace tarv::sim {

// One command as a session read it, with its reply.
struct exchange {
  std::string command;
  std::string reply;
  bool silent = false;  // no reply at all
};

class session {
 public:
  virtual ~session() = default;
  // Sent as soon as the connection is accepted.
  virtual std::string greeting() { return {}; }
  // Takes the bytes received; returns the commands they completed.
  virtual std::vector<exchange> receive(std::string_view bytes) = 0;
};

struct server_settings {
  net::endpoint listen;
  // Serve on this serial line instead of listening on TCP.
  std::optional<posix::serial_settings> serial;
  std::string transcript_path;
  // The connection is dropped, without a reply, on receiving command
  // number drop_after (counted over all connections); 0 never.
  unsigned drop_after = 0;
};

class controller_server {
 public:
  controller_server(const server_settings& settings, std::function<std::unique_ptr<session>()> open_session);
  ~controller_server();

  // The address the server listens on (its port when 0 was asked for).
  net::endpoint local() const;
  // Serves until the process ends.
  [[noreturn]] void run();

 private:
  struct connection;

  void accept_one();
  // False when the connection is to go.
  bool serve(connection& c);

  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace tarv::sim
