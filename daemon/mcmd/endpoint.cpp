#include "daemon/mcmd/endpoint.h"

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/net/would_block.h"
#include "common/posix/error.h"

namespace kvnd::multicommand {

namespace {
constexpr std::uint8_t reply_type_of_service = 0xC0;

using direction = io_watcher::direction;
}  // namespace

// A reply sent later from the main queue; deletes itself after it ran. When
// the endpoint closes first, the reply is dropped.
class delayed_response final : public work {
 public:
  delayed_response(endpoint& owner, net::udp_socket& socket, std::span<const std::uint8_t> bytes,
                   const net::endpoint& to)
      : owner_(&owner), socket_(&socket), bytes_(bytes.begin(), bytes.end()), to_(to) {}

  void run() override {
    if (owner_ == nullptr) return;
    owner_->delayed_.erase(this);
    try {
      if (socket_->is_open()) socket_->send_to(bytes_, to_);
    } catch (const posix::error&) {
      // A reply that cannot be sent is lost like a lost datagram.
    }
  }

  void detach() { owner_ = nullptr; }

 private:
  endpoint* owner_;
  net::udp_socket* socket_;
  std::vector<std::uint8_t> bytes_;
  net::endpoint to_;
};

endpoint::endpoint(registry& commands, io_watcher& watch, work_queue& queue, timer_service& timer, source_gate& sources)
    : commands_(commands), sources_(sources), watcher_(watch), queue_(queue), timer_(timer) {}

endpoint::~endpoint() {
  if (is_open()) close();
}

void endpoint::open() {
  if (unicast_.is_open() || multicast_.is_open()) throw net::socket::already_open();
  try {
    unicast_.open();
    unicast_.set_non_blocking(true);
    unicast_.set_type_of_service(reply_type_of_service);
    unicast_.bind({net::ipv4::any(), command_port});
    multicast_.open();
    multicast_.set_non_blocking(true);
    multicast_.set_type_of_service(reply_type_of_service);
    multicast_.set_broadcast(true);
    multicast_.bind({net::ipv4::any(), multicast_port});
    if (!group_.is_any()) join(group_);
  } catch (...) {
    if (unicast_.is_open()) unicast_.close();
    if (multicast_.is_open()) multicast_.close();
    throw;
  }
  ++generation_;
  watcher_.watch(unicast_.fd(), direction::readable, unicast_work_);
  watcher_.watch(multicast_.fd(), direction::readable, multicast_work_);
}

void endpoint::close() {
  if (!unicast_.is_open()) throw net::socket::not_open();
  if (!group_.is_any()) leave(group_);
  watcher_.unwatch(unicast_.fd(), direction::readable);
  watcher_.unwatch(multicast_.fd(), direction::readable);
  queue_.remove(unicast_work_);
  queue_.remove(multicast_work_);
  discard_delayed();
  life_ = std::make_shared<endpoint*>(this);
  unicast_.close();
  multicast_.close();
}

void endpoint::discard_delayed() {
  for (delayed_response* pending : delayed_) {
    if (timer_.cancel(*pending) || queue_.remove(*pending)) {
      delete pending;
    } else {
      pending->detach();  // on its way from the timer to the queue; it runs as a no-op
    }
  }
  delayed_.clear();
}

void endpoint::set_address(net::ipv4 address, net::ipv4 mask) {
  own_.address = address;
  own_.mask = mask;
}

void check_multicast_group(net::ipv4 group) {
  if (!group.is_any() && !group.is_multicast()) {
    throw std::runtime_error("invalid multicast group " + group.to_string() + ": not a multicast address");
  }
}

void endpoint::set_multicast_group(net::ipv4 group) {
  check_multicast_group(group);
  if (!multicast_.is_open()) {
    group_ = group;
    return;
  }
  if (!group_.is_any()) leave(group_);
  try {
    if (!group.is_any()) join(group);
  } catch (...) {
    // A group that cannot be joined is not taken: the socket stays in the
    // group it had, which a later open joins again.
    if (!group_.is_any()) rejoin(group_);
    throw;
  }
  group_ = group;
}

void endpoint::join(net::ipv4 group) { multicast_.join_group(group, own_.address); }

void endpoint::rejoin(net::ipv4 group) {
  try {
    join(group);
  } catch (const posix::error&) {
    // It was joined with this address before; failing now, it stays left.
  }
}

void endpoint::leave(net::ipv4 group) {
  try {
    multicast_.leave_group(group, own_.address);
  } catch (const posix::error&) {
    // Not a member (the join failed or the address changed): nothing to leave.
  }
}

void endpoint::receive(net::udp_socket& socket, bool multicast, work& again) {
  const std::uint64_t generation = generation_;
  struct rearm_on_exit {
    endpoint& self;
    net::udp_socket& socket;
    work& again;
    std::uint64_t generation;
    ~rearm_on_exit() {
      if (self.generation_ == generation && socket.is_open()) {
        self.watcher_.watch(socket.fd(), direction::readable, again);
      }
    }
  } rearm{*this, socket, again, generation};

  std::uint8_t in[datagram_size];
  std::uint8_t out[datagram_size];
  net::endpoint from;
  std::size_t size = 0;
  try {
    size = socket.receive_from(in, from);
  } catch (const posix::error& failure) {
    if (!net::would_block(failure.code())) throw;
  }

  response rs{io::packet::output_stream(out, sizeof out)};
  outcome done;
  try {
    done = process({in, size}, from.address, own_, commands_, rs, &sources_, &rejections_);
  } catch (const std::exception& failure) {
    // Not a frame we can decode: dropped without reply.
    ++rejections_[static_cast<std::size_t>(reason_of(failure, size))];
    return;
  }
  if (rs.held) return hold(socket, multicast, rs, done, from);
  if (done.reply && rs.reply_wanted) reply(socket, multicast, rs.out.data(), rs.delay, done, from);
}

void endpoint::hold(net::udp_socket& socket, bool multicast, response& rs, const outcome& done,
                    const net::endpoint& from) {
  held_reply::sender send;
  if (done.reply && rs.reply_wanted) {
    send = [life = std::weak_ptr<endpoint*>(life_), socket = &socket, multicast, delay = rs.delay, done,
            from](std::span<const std::uint8_t> bytes) {
      if (const auto self = life.lock()) (*self)->reply(*socket, multicast, bytes, delay, done, from);
    };
  }
  const auto built = rs.out.data();
  rs.held->hold(std::vector<std::uint8_t>(built.begin(), built.end()), std::move(send));
}

void endpoint::reply(net::udp_socket& socket, bool multicast, std::span<const std::uint8_t> bytes,
                     std::chrono::nanoseconds delay, const outcome& done, const net::endpoint& from) {
  if (!socket.is_open()) return;  // a handler closed the endpoint
  net::endpoint to = from;
  if (multicast && done.type == addressed_reply) to.address = net::ipv4::broadcast();
  if (delay.count() > 0) {
    auto* later = new delayed_response(*this, socket, bytes, to);
    delayed_.insert(later);
    timer_.schedule_after(queue_, *later, delay);
    return;
  }
  try {
    socket.send_to(bytes, to);
    // A client that has its reply often sends its next request at once.
    queue_.stay_awake();
  } catch (const posix::error& failure) {
    // A reply that cannot be sent (no route for a broadcast, a full buffer)
    // is lost like a lost datagram; it must not end the daemon.
    (void)failure;
  }
}

}  // namespace kvnd::multicommand
