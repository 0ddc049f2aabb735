#include <algorithm>
#include <optional>
#include <stdexcept>

#include "common/ferrycast/v2/wire.h"
#include "common/io/output_stream.h"
#include "daemon/ferrycast/session.h"

namespace kvnd::ferrycast {

namespace {
// Polls of a client that has every packet it asked for, one second apart.
constexpr std::uint16_t polls = 3;
constexpr std::chrono::seconds poll_interval{1};
// Packets sent in one tick when the timer wakes late. A transmitter that
// fell further behind (a busy main thread) drops the rest of its backlog
// instead of sending it in one rush.
constexpr unsigned burst_limit = 32;
}  // namespace

void manager::xmitter::start() {
  const std::uint32_t size = storage_->size();
  if (rate_ == 0) throw std::runtime_error("Invalid data rate !");
  // (P * 8 + 384) bits at rate kbit/s, in whole microseconds.
  const auto micros = static_cast<std::uint32_t>((std::uint64_t{opened_.packet_size} * 8000 + 384000) / rate_);
  interval_ = std::chrono::microseconds(micros);
  lay_out(size);
  polls_left_ = polls;
  next_send_ = clock::now() + interval_;
  tick_.schedule_at(next_send_);
}

void manager::xmitter::handle(std::uint16_t type, io::packet::input_stream& body) {
  switch (static_cast<v2::message>(type)) {
    case v2::message::failures_rsp:
      if (body.remaining() < 4) {
        end();  // nothing missing: the client has the whole file
        return;
      }
      resend(body);
      return;
    case v2::message::terminate:
      end();
      return;
    default:
      return;
  }
}

void manager::xmitter::resend(io::packet::input_stream& listed) {
  for (const std::uint32_t packet : v2::read_listed(listed)) {
    if (packet < geometry_.count()) flags_.clear(packet);
  }
  next_send_ = clock::now() + interval_;
  tick_.schedule_at(next_send_);
}

void manager::xmitter::tick() {
  const clock::time_point now = clock::now();
  try {
    for (unsigned sent = 0; sent < burst_limit; ++sent) {
      const std::optional<std::uint32_t> packet = flags_.lowest_clear();
      if (!packet) return poll();
      next_send_ += interval_;
      transmit(*packet);
      touch(now);
      if (next_send_ > now) break;
    }
  } catch (const std::exception&) {
    // The transfer failed: the client stopped answering ("Retry count
    // exhausted") or the content cannot be read. No more ticks; the session
    // waits for a late list from the client, or for the idle time-out.
    return;
  }
  next_send_ = std::max(next_send_, now);
  tick_.schedule_at(next_send_);
}

void manager::xmitter::transmit(std::uint32_t packet) {
  const std::uint32_t length = geometry_.length(packet);
  std::uint8_t bytes[v2::max_datagram];
  storage_->read(bytes, length, geometry_.offset(packet));
  std::uint8_t datagram[v2::max_datagram];
  io::packet::output_stream out(datagram, sizeof datagram);
  v2::write(out, id(), v2::message::data_packet);
  out.write<std::uint32_t>(packet);
  out.write_bytes(bytes, length);
  flags_.set(packet);
  polls_left_ = polls;
  send_or_lose(out.data());
}

void manager::xmitter::poll() {
  if (polls_left_ == 0) throw std::runtime_error("Retry count exhausted");
  --polls_left_;
  tick_.schedule_after(poll_interval);
  touch(clock::now());
  std::uint8_t datagram[v2::head_size];
  io::packet::output_stream out(datagram, sizeof datagram);
  v2::write(out, id(), v2::message::failures);
  send_or_lose(out.data());
}

void manager::xmitter::send_or_lose(std::span<const std::uint8_t> datagram) {
  try {
    send(datagram);
  } catch (const std::exception&) {
    // Lost on its way out like a datagram the network dropped: the client's
    // list brings a data packet back, and a poll is repeated.
  }
}

}  // namespace kvnd::ferrycast
