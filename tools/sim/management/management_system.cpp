/*
 * Logs the registration and status messages arriving on one socket and acknowledges registrations
 * after a set delay. serve() is a single-threaded loop: receive() decodes a message and enters a
 * due time for its sender, time_to_next_acknowledgement() limits the poll to the earliest of
 * these, and acknowledge_due() sends what has come due. Commands to units go through transactions
 * of their own, not through the listening socket.
 */
#include "tools/sim/management/management_system.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/transaction.h"
#include "common/registration/unit_message.h"

namespace skm_sim {

namespace {

using namespace std::chrono_literals;

constexpr unsigned attempts = 3;
constexpr std::chrono::milliseconds attempt_wait = 1000ms;
constexpr std::size_t datagram_size = 1500;

}  // namespace

management_system::management_system(const settings& how) : how_(how) {
  if (!how_.log_path.empty()) {
    log_ = std::fopen(how_.log_path.c_str(), "a");
    if (log_ == nullptr) throw std::runtime_error("cannot open " + how_.log_path);
  }
  socket_.open();
  socket_.bind({how_.address, kvnd::multicommand::management_port});
}

management_system::~management_system() {
  // Standard output belongs to the process, so only a file opened here is closed.
  if (log_ != stdout) std::fclose(log_);
}

void management_system::log(const std::string& text) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - started_);
  std::fprintf(log_, "%lld %s\n", static_cast<long long>(elapsed.count()), text.c_str());
  // Flushed line by line, so that whoever follows the log sees each message at once.
  std::fflush(log_);
}

// A failure is logged and not thrown, so a unit that does not answer does not keep serve() from
// starting.
void management_system::announce(net::ipv4 unit) {
  try {
    kvnd::multicommand::transaction t(unit, attempts, attempt_wait, kvnd::multicommand::code::set_skm_address);
    t.payload().write_ipv4(how_.address);
    t.send();
    if (t.result().read<std::uint8_t>() != 0) throw std::runtime_error("refused");
    log("announced " + how_.address.to_string() + " to " + unit.to_string());
  } catch (const std::exception& failure) {
    log("announcement to " + unit.to_string() + " failed: " + failure.what());
  }
}

void management_system::serve(int stop_fd) {
  for (;;) {
    pollfd watched[] = {{socket_.fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const auto wait = time_to_next_acknowledgement();
    // An interrupted poll leaves revents at zero, so the pass only sends what is due and polls
    // again.
    if (::poll(watched, 2, static_cast<int>(wait.count())) < 0 && errno != EINTR) {
      throw std::runtime_error("poll failed");
    }
    if (watched[1].revents != 0) return;
    if (watched[0].revents != 0) receive();
    acknowledge_due();
  }
}

void management_system::receive() {
  std::uint8_t datagram[datagram_size];
  net::endpoint from;
  const std::size_t size = socket_.receive_from(datagram, from);
  kvnd::registration::unit_message message;
  try {
    message = kvnd::registration::decode({datagram, size});
  } catch (const std::exception& failure) {
    log("malformed from " + from.address.to_string() + ": " + failure.what());
    return;
  }
  log(kvnd::registration::describe(message) + " from " + from.address.to_string());
  if (!message.registration) return;
  ++registrations_;
  // Counted over all units together: with ack_after 3, the first two registrations are only logged
  // and the third is acknowledged, whoever sent it.
  if (how_.ack_after == 0 || registrations_ < how_.ack_after) return;
  // A unit repeating its registration while one is pending keeps the earlier due time and gets one
  // acknowledgement, so repeats cannot push it back.
  acknowledgements_due_.try_emplace(from.address, clock::now() + how_.ack_delay);
}

std::chrono::milliseconds management_system::time_to_next_acknowledgement() const {
  // A negative timeout makes poll wait until a descriptor is ready.
  if (acknowledgements_due_.empty()) return -1ms;
  auto next = acknowledgements_due_.begin()->second;
  for (const auto& [unit, due] : acknowledgements_due_) next = std::min(next, due);
  // Rounded up, so that the wait does not end just before the due time.
  return std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(next - clock::now()));
}

void management_system::acknowledge_due() {
  const auto now = clock::now();
  for (auto it = acknowledgements_due_.begin(); it != acknowledgements_due_.end();) {
    if (it->second > now) {
      ++it;
      continue;
    }
    const net::ipv4 unit = it->first;
    // Removed before sending, so a failed acknowledgement is not retried here; the unit's next
    // registration enters it again.
    it = acknowledgements_due_.erase(it);
    try {
      kvnd::multicommand::transaction t(unit, attempts, attempt_wait,
                                        kvnd::multicommand::code::registration_acknowledgement);
      t.send();
      // The command has no result: anything there is a refusal.
      if (t.has_result() && t.result().remaining() != 0) throw std::runtime_error("refused");
      log("acknowledged " + unit.to_string());
    } catch (const std::exception& failure) {
      log("acknowledgement to " + unit.to_string() + " failed: " + failure.what());
    }
  }
}

}  // namespace skm_sim
