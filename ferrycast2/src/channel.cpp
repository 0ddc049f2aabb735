#include "ferrycast2/src/channel.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

#include "common/ferrycast/v2/client_error.h"
#include "common/ferrycast/v2/codes.h"
#include "common/mcmd/ports.h"
#include "common/posix/error.h"

namespace ferrycast2::detail {

namespace {

namespace v2 = kvnd::ferrycast::v2;
using v2::client::error;
namespace fault = v2::fault;
namespace stage = v2::stage;

[[noreturn]] void cancelled() { throw error(stage::terminated, fault::none, 0); }

// Runs a socket call, turning its system error into {Socket, minor, code}.
template <class Call>
void socket_step(std::uint32_t minor, Call&& call) {
  try {
    call();
  } catch (const posix::error& failure) {
    throw error(stage::socket, minor, static_cast<std::uint32_t>(failure.code()));
  }
}

}  // namespace

channel::channel(net::ipv4 peer, std::uint32_t kbits, cancel_event* cancel, ICrypto* crypto)
    : peer_(peer), pace_(kbits), cancel_fd_(cancel != nullptr ? cancel->native_handle() : -1), crypto_(crypto) {
  socket_step(fault::create, [&] { socket_.open(); });
  socket_step(fault::bind, [&] { socket_.bind({net::ipv4::any(), 0}); });
  socket_step(fault::sock_name, [&] { port_ = socket_.local_endpoint().port; });
}

std::span<const std::uint8_t> channel::open(std::uint8_t code, std::span<const std::uint8_t> argument) {
  std::uint8_t buffer[v2::max_datagram];
  const auto request = v2::engine::open_request(code, argument, buffer);

  std::optional<std::size_t> size;
  for (unsigned attempt = 0; attempt < attempts && !size; ++attempt) {
    send_to(stage::initialize, request, {peer_, kvnd::multicommand::command_port});
    size = await_reply();
  }
  if (!size) throw error(stage::initialize_rsp, fault::retries_exhausted, attempts);
  return v2::engine::open_result({buffer_, *size});
}

std::optional<std::size_t> channel::await_reply() {
  // Only what comes from the peer's command port is the reply.
  const auto until = clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
    if (left.count() <= 0 || !wait_readable(stage::initialize_rsp, left)) return std::nullopt;
    net::endpoint from;
    const std::size_t size = receive_from(stage::initialize_rsp, from);
    if (from == net::endpoint{peer_, kvnd::multicommand::command_port}) return size;
  }
}

void channel::attach(std::uint16_t session, std::uint16_t data_port) {
  session_ = session;
  server_ = {peer_, data_port};
}

void channel::send(std::uint32_t stage, std::span<const std::uint8_t> datagram) { send_to(stage, datagram, server_); }

void channel::send_to(std::uint32_t stage, std::span<const std::uint8_t> datagram, const net::endpoint& to) {
  std::uint8_t encoded[v2::max_datagram + crypto_room];
  if (crypto_ != nullptr) {
    const auto length = static_cast<std::uint32_t>(datagram.size());
    const std::uint32_t size = crypto_->encode(datagram.data(), length, encoded, length + crypto_room);
    // encode reports its own length, which is checked before a span of that size is laid over
    // encoded.
    if (size > length + crypto_room) throw error(stage, fault::size, size);
    datagram = {encoded, size};
  }
  try {
    socket_.send_to(datagram, to);
  } catch (const posix::error& failure) {
    if (failure.code() == EINPROGRESS) return;
    throw error(stage, fault::write, static_cast<std::uint32_t>(failure.code()));
  }
}

std::optional<std::span<const std::uint8_t>> channel::receive(std::uint32_t stage) {
  // An empty result means only that the time ran out; whether to try again is left to the caller.
  if (!wait_readable(stage, wait)) return std::nullopt;
  net::endpoint from;
  const std::size_t size = receive_from(stage, from);
  if (from != server_) throw error(stage, fault::read, 0);
  return std::span<const std::uint8_t>(buffer_, size);
}

bool channel::wait_readable(std::uint32_t stage, std::chrono::milliseconds wait) {
  pollfd watched[2] = {{socket_.fd(), POLLIN, 0}, {cancel_fd_, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(watched, 2, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw error(stage, fault::wait, static_cast<std::uint32_t>(errno));
    // Tested before the result is returned, so cancelling wins over a datagram that arrived at the
    // same moment.
    if (watched[1].revents != 0) cancelled();
    return ready > 0;
  }
}

std::size_t channel::receive_from(std::uint32_t stage, net::endpoint& from) {
  std::size_t size = 0;
  try {
    size = socket_.receive_from(buffer_, from);
  } catch (const posix::error& failure) {
    throw error(stage, fault::read, static_cast<std::uint32_t>(failure.code()));
  }
  if (crypto_ != nullptr) {
    // Decoded in place, which ICrypto::decode allows. The new length is checked against the buffer
    // because callers build their views from it.
    size = crypto_->decode(buffer_, buffer_, static_cast<std::uint32_t>(size));
    if (size > buffer_size) throw error(stage, fault::size, static_cast<std::uint32_t>(size));
  }
  return size;
}

void channel::pause_until(clock::time_point until) {
  for (;;) {
    // Measured from the deadline on every pass, so a signal that interrupts the sleep neither
    // shortens nor lengthens it. A deadline already past returns without looking at the event.
    const auto left = until - clock::now();
    if (left <= clock::duration::zero()) return;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
    // ppoll takes nanoseconds, where poll would round the pace to whole milliseconds. With 1.25 s
    // left, this is 1 second and 250000000 ns.
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    pollfd watched{cancel_fd_, POLLIN, 0};
    const int ready = ::ppoll(&watched, 1, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) throw error(stage::data_packet, fault::wait, static_cast<std::uint32_t>(errno));
    if (ready > 0) cancelled();
  }
}

void channel::check_cancelled() {
  if (cancel_fd_ < 0) return;
  pollfd watched{cancel_fd_, POLLIN, 0};
  // A timeout of zero only looks at the event, which lets a cancel be noticed where the transfer
  // has nothing to wait for.
  if (::poll(&watched, 1, 0) > 0) cancelled();
}

}  // namespace ferrycast2::detail
