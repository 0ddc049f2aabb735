#include "fleet/protocol/command_client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "common/io/error.h"
#include "common/net/would_block.h"
#include "common/posix/error.h"
#include "fleet/protocol/unit_codes.h"

namespace fleet::protocol {

namespace {

// Room for the replies of a few thousand requests that arrive while the
// owner's loop is busy elsewhere (writing to its store, say).
constexpr int receive_buffer = 4 * 1024 * 1024;

}  // namespace

command_client::command_client(net::ipv4 local) {
  socket_.open();
  socket_.set_non_blocking(true);
  const int size = receive_buffer;
  // The system may grant less; the client works with any size.
  ::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  socket_.bind({local, 0});
}

void command_client::send(net::ipv4 unit, std::span<const command> commands, retry_policy policy, completion done) {
  key k{unit.value(), next_transaction_};
  // Identifiers wrap; one still open to the same unit is skipped.
  while (open_.contains(k)) k.transaction = ++next_transaction_;
  ++next_transaction_;
  request r{request_frame(k.transaction, commands), policy, 0, deadlines_.end(), std::move(done)};
  auto [it, added] = open_.emplace(k, std::move(r));
  transmit(k, it->second, clock::now());
}

void command_client::transmit(const key& k, request& r, clock::time_point now) {
  ++r.attempts_made;
  ++sent_;
  const sockaddr_in to = net::endpoint{net::ipv4(k.unit), command_port}.to_sockaddr();
  const ssize_t sent =
      ::sendto(socket_.fd(), r.frame.data(), r.frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // A datagram the system would not take now (a full send queue, no route
  // yet) is as lost as one the link drops: the next attempt sends it again.
  if (sent < 0 && !net::would_block(errno) && errno != ENOBUFS && errno != ENETUNREACH && errno != EHOSTUNREACH &&
      errno != ECONNREFUSED && errno != EPERM) {
    posix::throw_errno();
  }
  r.deadline = deadlines_.emplace(now + r.policy.wait, k);
}

void command_client::complete(std::map<key, request>::iterator it, std::optional<reply> answer) {
  deadlines_.erase(it->second.deadline);
  completion done = std::move(it->second.done);
  open_.erase(it);
  done(std::move(answer));
}

void command_client::handle_readable() {
  std::uint8_t buffer[max_datagram + 64];
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(socket_.fd(), buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) {
      // A unit that was not listening answers with an ICMP error, which the
      // socket reports once; the request's attempts go on.
      if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) continue;
      if (net::would_block(errno)) return;
      posix::throw_errno();
    }
    ++received_;
    const std::span<const std::uint8_t> datagram(buffer, static_cast<std::size_t>(got));
    const net::endpoint sender = net::endpoint::from_sockaddr(from);
    const auto transaction = reply_transaction(datagram);
    if (!transaction || sender.port != command_port) continue;
    const auto it = open_.find(key{sender.address.value(), *transaction});
    if (it == open_.end()) continue;  // a duplicate, or a reply that came after its last attempt
    std::optional<reply> answer;
    try {
      answer = parse_reply(datagram);
    } catch (const io::error&) {
      continue;  // cut short: the next attempt may bring it whole
    } catch (const std::runtime_error&) {
      continue;
    }
    complete(it, std::move(answer));
  }
}

void command_client::handle_timeouts(clock::time_point now) {
  while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
    const key k = deadlines_.begin()->second;
    deadlines_.erase(deadlines_.begin());
    const auto it = open_.find(k);
    if (it == open_.end()) continue;
    it->second.deadline = deadlines_.end();
    if (it->second.attempts_made >= it->second.policy.attempts) {
      completion done = std::move(it->second.done);
      open_.erase(it);
      done(std::nullopt);
      continue;
    }
    transmit(k, it->second, now);
  }
}

std::optional<clock::time_point> command_client::next_deadline() const {
  if (deadlines_.empty()) return std::nullopt;
  return deadlines_.begin()->first;
}

void command_client::run_until_idle() {
  while (in_flight() != 0) {
    const auto deadline = next_deadline();
    const auto wait = deadline ? std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now())
                               : std::chrono::milliseconds(0);
    pollfd entry{fd(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(wait.count(), 0) + 1));
    if (ready < 0 && errno != EINTR) posix::throw_errno();
    if (ready > 0) handle_readable();
    handle_timeouts();
  }
}

std::optional<reply> call(net::ipv4 unit, std::span<const command> commands, retry_policy policy) {
  command_client client;
  std::optional<reply> answer;
  client.send(unit, commands, policy, [&](std::optional<reply> r) { answer = std::move(r); });
  client.run_until_idle();
  return answer;
}

}  // namespace fleet::protocol
