/*
 * Turns datagrams that units send unasked into notes on the collector's records. The constructor
 * binds a non-blocking socket and hands it to the collector's loop, which calls receive() when
 * there is something to read. Each datagram is decoded, counted and matched by sender address
 * against the collector's units; a match is passed to heard(), and a registration may then be
 * acknowledged through the collector's own client.
 */
#include "fleet/collector/registration_listener.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <ctime>
#include <iostream>

#include "common/io/input_stream.h"
#include "common/net/would_block.h"
#include "common/posix/error.h"
#include "common/registration/unit_message.h"
#include "fleet/protocol/unit_codes.h"

namespace fleet::collector {

namespace {

// Item 0x41 of a status update: the current service area.
std::optional<std::uint32_t> area_of(const kvnd::registration::unit_message& m) {
  for (const auto& [tag, value] : m.items) {
    // An item too short to hold the four bytes is passed over, so the read below cannot run off
    // its end.
    if (tag != 0x41 || value.size() < 4) continue;
    io::packet::input_stream in(value);
    return in.read<std::uint32_t>();
  }
  return std::nullopt;
}

}  // namespace

registration_listener::registration_listener(collector& c, listener_settings settings)
    : collector_(c), settings_(settings) {
  socket_.open();
  socket_.set_non_blocking(true);
  socket_.set_reuse_address(true);
  socket_.bind({settings_.address, protocol::management_port});
  // The callback holds this, so the listener must stay in place for as long as the collector's
  // loop can run.
  collector_.watch(socket_.fd(), [this] { receive(); });
}

void registration_listener::receive() {
  // Empties the socket on each wake-up; a malformed or unknown datagram is counted and skipped, so
  // it does not hold up those queued behind it.
  for (;;) {
    std::uint8_t datagram[1544];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(socket_.fd(), datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) {
      if (net::would_block(errno) || errno == ECONNREFUSED) return;
      posix::throw_errno();
    }
    const net::endpoint sender = net::endpoint::from_sockaddr(from);
    kvnd::registration::unit_message message;
    try {
      message = kvnd::registration::decode({datagram, static_cast<std::size_t>(got)});
    } catch (const std::runtime_error&) {
      ++counts_.malformed;
      continue;
    }
    ++(message.registration ? counts_.registrations : counts_.status_updates);
    const std::string address = sender.address.to_string();
    if (!collector_.knows(address)) {
      ++counts_.unknown;
      // insert() reports true just the first time, so an address is logged once however often it
      // sends, while the count keeps rising.
      if (told_unknown_.insert(sender.address.value()).second) {
        std::cerr << "tarv-fleet: a " << (message.registration ? "registration" : "status update") << " from "
                  << address << ", which is not in the inventory" << std::endl;
      }
      continue;
    }
    collector_.heard(address, static_cast<std::int64_t>(std::time(nullptr)), area_of(message));
    if (message.registration && settings_.acknowledge) {
      const protocol::command acknowledge[] = {{protocol::registration_acknowledgement, {}}};
      // The reply is ignored, so the count below is of acknowledgements handed to the client, not
      // of those the unit confirmed.
      collector_.client().send(sender.address, acknowledge, collector_.policy_for_unit(address),
                               [](std::optional<protocol::reply>) {});
      ++counts_.acknowledged;
    }
  }
}

}  // namespace fleet::collector
