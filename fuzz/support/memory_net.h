#pragma once
// Sockets without a network, for the fuzz programs that drive code which
// talks through net::udp_socket and net::tcp_socket: memory_net.cpp defines
// every member of those classes and is linked into such a program in place
// of the real ones. What the program sends is counted, the last datagram
// kept, and dropped; what it receives comes from a script the fuzz input
// makes. A listening TCP socket accepts the connections offered to it
// (real sockets, a socketpair's end say); shutting a socket in memory down
// wakes whoever waits on it.
//
// The script is a list of datagrams. A datagram may wait for the program's
// next send before it can be received (a reply), or follow the one before it
// at once (a stream of data packets). A wait for a datagram never sleeps: it
// times out at once when nothing can be received yet. TCP receives take the
// bytes of all scripted datagrams in order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/net/address.h"

namespace fuzz::memory_net {

// Where datagrams from a stranger come from: an endpoint the program never
// sent to, on the LAN (10.1.1.0/24) of the whole unit (unit_tree.h), whose
// packaged rules take commands from its LAN.
inline const net::endpoint stranger{net::ipv4(10, 1, 1, 9), 999};

struct scripted {
  std::vector<std::uint8_t> bytes;
  bool after_send = false;  // waits for the program's next send
  bool stranger = false;    // comes from an endpoint the program never sent to
};

// Forgets the script and what was sent.
void reset();
void add(scripted datagram);

// Cuts the input into datagrams: per datagram one flags byte (bit 0: after a
// send, bit 1: from a stranger), a 16-bit big-endian length and the bytes
// (as many as are left when the input is shorter).
void script(std::span<const std::uint8_t> input);

std::size_t sent_count();
// The bytes of the last datagram sent (empty before the first).
std::vector<std::uint8_t> last_sent();
// Where the program sent last; datagrams not from a stranger come from there.
net::endpoint last_destination();

// Tells which addresses the machine's interfaces have, for multicast
// memberships (taken on an interface's address); every one until set.
using address_check = std::function<bool(net::ipv4)>;
void set_address_check(address_check check);

// Offers the connected socket fd to the socket listening on port (from the
// stranger's endpoint): the listener becomes readable and its next accept
// takes fd over. False when nothing listens there.
bool offer_connection(std::uint16_t port, int fd);

}  // namespace fuzz::memory_net
