#include "setip/core/receiver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "common/posix/error.h"
#include "setip/core/text.h"

namespace setip {

std::optional<unit_reply> accept_datagram(std::span<const std::uint8_t> datagram, const net::endpoint& sender,
                                          const std::set<net::ipv4>& own) {
  if (own.contains(sender.address)) return std::nullopt;
  return parse_reply(datagram);
}

std::string reply_line(const unit_reply& reply) {
  return "QUERY_RSP:" + hardware_text(reply.hardware) + "\t" + reply.address.to_string() + "\t" +
         printable(reply.version) + "\n";
}

receiver::receiver(std::set<net::ipv4> own, handler on_reply, debug_output debug)
    : own_(std::move(own)), on_reply_(std::move(on_reply)), debug_(std::move(debug)) {
  socket_.open();
  socket_.set_broadcast(true);
  // The broadcasts bind the same port on each adapter address while this
  // socket holds it on every address.
  socket_.set_reuse_address(true);
  socket_.bind({net::ipv4::any(), discovery_port});
  // The counter starts at zero, so the event is not readable until the destructor writes to it.
  stop_event_ = posix::check(::eventfd(0, EFD_CLOEXEC));
  thread_ = std::thread(&receiver::run, this);
}

receiver::~receiver() {
  const std::uint64_t one = 1;
  // poll waits without a timeout, so if this write failed the join could block forever; the
  // process ends instead.
  if (::write(stop_event_, &one, sizeof one) < 0) std::terminate();
  thread_.join();
  ::close(stop_event_);
}

void receiver::run() {
  pollfd watched[2] = {{socket_.fd(), POLLIN, 0}, {stop_event_, POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      // A signal only interrupted the wait, so poll again.
      if (errno == EINTR) continue;
      debug_(std::string("Receiver stopped: ") + posix::error(errno).what() + "\n");
      return;
    }
    // Tested before the socket, so a stop request wins over datagrams still queued.
    if (watched[1].revents != 0) return;
    if (watched[0].revents != 0) receive_one();
  }
}

void receiver::receive_one() {
  std::uint8_t datagram[max_datagram];
  net::endpoint sender;
  std::size_t size = 0;
  try {
    size = socket_.receive_from(datagram, sender);
  } catch (const posix::error& failure) {
    debug_(std::string("Receive failed: ") + failure.what() + "\n");
    return;
  }
  const auto reply = accept_datagram({datagram, size}, sender, own_);
  if (!reply) return;
  debug_(reply_line(*reply));
  on_reply_(*reply);
}

}  // namespace setip
