#pragma once
// The TCP face of a simulated antenna controller: accepts any number of
// connections, feeds each one's bytes to its own session of the controller
// and sends the replies back. Optionally writes a transcript (one line per
// connection, command and drop) and drops a connection once, after a given
// number of commands, to make a link fail. Single-threaded.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/address.h"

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

// Lines "connect", "recv <command>", "drop", "disconnect"; bytes outside
// the printable range as \r, \n or \xHH.
class transcript {
 public:
  transcript() = default;
  explicit transcript(const std::string& path);
  transcript(const transcript&) = delete;
  transcript& operator=(const transcript&) = delete;
  ~transcript();

  void write(std::string_view kind, std::string_view text = {});

 private:
  std::FILE* file_ = nullptr;
};

std::string escaped(std::string_view bytes);

struct server_settings {
  net::endpoint listen;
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
