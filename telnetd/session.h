#pragma once
// One client connection and the login program serving it on a pseudo-terminal.
// Its two buffers carry client bytes to the terminal (telnet commands taken
// out as they are read) and terminal output to the client (after the opening
// telnet commands). The session waits on a descriptor only in the directions
// its buffers allow, so a slow side holds back the other one.

#include <sys/types.h>

#include <cstdint>
#include <span>

#include "common/net/socket.h"
#include "telnetd/command_filter.h"
#include "telnetd/pty_master.h"
#include "telnetd/ring.h"

namespace telnetd {

class session final : private telnet::command_filter::events {
 public:
  session(net::tcp_socket connection, pty_master terminal);

  // The poll events to wait for on the socket and on the pty.
  short socket_events() const;
  short pty_events() const;

  // Moves bytes in the directions the poll results allow, in this order:
  // to the terminal, to the client, from the client, from the terminal.
  // Returns false when the session is over.
  bool transfer(short socket_ready, short pty_ready);

  net::tcp_socket socket;
  pty_master pty;
  pid_t pid = -1;  // the login program

 private:
  void command(std::uint8_t verb, std::uint8_t option) override;
  void subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override;

  bool write_terminal();
  bool write_client();
  bool read_client();
  bool read_terminal();

  ring to_terminal_;
  ring to_client_;
  telnet::command_filter filter_{*this};
};

}  // namespace telnetd
