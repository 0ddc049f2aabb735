#include "tools/sim/modem/paced_sender.h"

#include <algorithm>

namespace modem_sim {

namespace {
constexpr unsigned polls = 3;
constexpr std::chrono::seconds poll_interval{1};
}  // namespace

// Members are built in the order of their declaration: geometry_ needs data_ filled, and sent_
// needs the packet count.
paced_sender::paced_sender(std::vector<std::uint8_t> data, std::uint32_t packet_size, clock::duration interval)
    : data_(std::move(data)),
      geometry_(static_cast<std::uint32_t>(data_.size()), packet_size),
      sent_(geometry_.count()),
      interval_(interval),
      next_send_(clock::now()),
      polls_left_(polls) {}

std::span<const std::uint8_t> paced_sender::packet(std::uint32_t number) const {
  return std::span<const std::uint8_t>(data_).subspan(geometry_.offset(number), geometry_.length(number));
}

paced_sender::step paced_sender::next_step(clock::time_point now) {
  if (const auto number = sent_.lowest_clear()) {
    sent_.set(*number);
    // Each packet restores all three polls, so giving up takes three polls in a row that bring no
    // packet back.
    polls_left_ = polls;
    // A sender that fell far behind (a stalled process) does not burst.
    next_send_ = std::max(next_send_ + interval_, now - interval_);
    // With a 10 ms gap and a call 50 ms late, the next times are now - 10, now and now + 10: three
    // packets go out together instead of six.
    return {step::send_packet, *number, next_send_};
  }
  if (polls_left_ == 0) return {step::give_up, 0, now};
  --polls_left_;
  return {step::poll, 0, now + poll_interval};
}

void paced_sender::resend(std::span<const std::uint32_t> listed, clock::time_point now) {
  for (std::uint32_t number : listed) {
    // Clearing the flag is enough, since next_step looks for the lowest clear one.
    if (number < geometry_.count()) sent_.clear(number);
  }
  next_send_ = now;
}

}  // namespace modem_sim
