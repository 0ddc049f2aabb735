#include "tools/sim/acu/datagram_server.h"

#include <algorithm>

namespace tarv::sim {

namespace {
// Above the largest UDP payload over IPv4, 65507 bytes, so no datagram is cut short.
constexpr std::size_t largest_datagram = 65536;
}  // namespace

datagram_server::datagram_server(const net::endpoint& listen, responder answer) : answer_(std::move(answer)) {
  socket_.open();
  socket_.bind(listen);
}

void datagram_server::run() {
  for (;;) {
    if (socket_.wait_readable(wait_ms())) receive_one();
    send_due();
  }
}

void datagram_server::receive_one() {
  std::vector<std::uint8_t> datagram(largest_datagram);
  net::endpoint from;
  try {
    datagram.resize(socket_.receive_from(datagram, from));
  } catch (const std::exception&) {
    return;  // an error left by an earlier send: the next datagram counts
  }
  std::optional<datagram_reply> reply = answer_(datagram);
  if (!reply) return;
  // A reply without delay is queued too; send_due sends it in the same round.
  pending_.push_back({std::chrono::steady_clock::now() + reply->delay, from, std::move(reply->bytes)});
}

void datagram_server::send_due() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<pending> later;
  for (pending& p : pending_) {
    if (p.due > now) {
      later.push_back(std::move(p));
      continue;
    }
    try {
      socket_.send_to(p.bytes, p.to);
    } catch (const std::exception&) {
      // The driver went away; its next request is answered all the same.
    }
  }
  pending_ = std::move(later);
}

int datagram_server::wait_ms() const {
  if (pending_.empty()) return -1;
  const auto first = std::min_element(pending_.begin(), pending_.end(),
                                      [](const pending& a, const pending& b) { return a.due < b.due; });
  // Rounds up: with 0.4 ms left, rounding down would give 0 and keep the loop spinning until the
  // reply is due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first->due - std::chrono::steady_clock::now());
  // An overdue reply gives a negative time, which must not be mistaken for the -1 of an empty
  // queue.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace tarv::sim
