#pragma once
// The daemon's side of the multicommand protocol: a unicast socket on port
// 49155 and a multicast socket on port 49154, each watched for datagrams that
// are processed and answered on the main thread. Used on the main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>

#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "daemon/core/io_watcher.h"
#include "daemon/core/timer_service.h"
#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"
#include "daemon/mcmd/frame.h"
#include "daemon/mcmd/registry.h"
#include "daemon/mcmd/source_gate.h"

namespace kvnd::multicommand {

class delayed_response;

// A runtime error unless group is 0 (none) or a multicast address.
void check_multicast_group(net::ipv4 group);

class endpoint {
 public:
  endpoint(registry& commands = handlers(), io_watcher& watch = watcher(), work_queue& queue = main_queue(),
           timer_service& timer = timers(), source_gate& sources = gate());
  endpoint(const endpoint&) = delete;
  endpoint& operator=(const endpoint&) = delete;
  ~endpoint();

  // Binds both sockets and starts receiving; socket::already_open if open.
  void open();
  // Stops receiving and closes both sockets; socket::not_open if closed.
  void close();
  bool is_open() const { return unicast_.is_open(); }

  void set_address(net::ipv4 address, net::ipv4 mask);
  void set_ethernet(const net::ethernet& address) { own_.ethernet = address; }
  void set_network_id(std::uint16_t id) { own_.network_id = id; }
  // Leaves the current group and joins the new one (0: none). A group that
  // is not a multicast address, or that the open socket cannot join, is
  // refused with a runtime error and the current group stays.
  void set_multicast_group(net::ipv4 group);

  const identity& own() const { return own_; }
  net::ipv4 multicast_group() const { return group_; }
  // Datagrams dropped because they could not be decoded, and commands
  // refused, by reason.
  const rejection_counts& rejections() const { return rejections_; }

 private:
  friend class delayed_response;

  void receive_unicast() { receive(unicast_, false, unicast_work_); }
  void receive_multicast() { receive(multicast_, true, multicast_work_); }
  void receive(net::udp_socket& socket, bool multicast, work& again);
  void reply(net::udp_socket& socket, bool multicast, std::span<const std::uint8_t> bytes,
             std::chrono::nanoseconds delay, const outcome& done, const net::endpoint& from);
  // The reply of a datagram whose results are not all there yet goes when
  // they are.
  void hold(net::udp_socket& socket, bool multicast, response& rs, const outcome& done, const net::endpoint& from);
  void join(net::ipv4 group);
  void rejoin(net::ipv4 group);
  void leave(net::ipv4 group);
  void discard_delayed();

  registry& commands_;
  // Who may send which class of command.
  source_gate& sources_;
  io_watcher& watcher_;
  work_queue& queue_;
  timer_service& timer_;
  identity own_;
  net::ipv4 group_;
  net::udp_socket unicast_;
  net::udp_socket multicast_;
  instance_work_0p<endpoint, &endpoint::receive_unicast> unicast_work_{*this};
  instance_work_0p<endpoint, &endpoint::receive_multicast> multicast_work_{*this};
  // Bumped by every open, so that a handler that reopened the endpoint is
  // not followed by a second watch on the new socket.
  std::uint64_t generation_ = 0;
  rejection_counts rejections_{};
  std::unordered_set<delayed_response*> delayed_;
  // Stands for the open endpoint in replies still waiting for results: a
  // reply whose endpoint was closed since is not sent.
  std::shared_ptr<endpoint*> life_ = std::make_shared<endpoint*>(this);
};

}  // namespace kvnd::multicommand
