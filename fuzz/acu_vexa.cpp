// The VEXA controller's replies as the real driver reads them: version
// negotiation, the first version's identity, polls of either version, and
// pointing the antenna. The driver's link is a transport whose datagrams
// come from the input: this file defines the UDP transport's opening for
// the program, in place of the real one.
//
// Input: one byte (bit 0: point the antenna after the poll; bits 1-2 the
// modem's receive lock and level hint), then the controller's datagrams,
// each as one part.

#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <sstream>
#include <vector>

#include "daemon/acu/errors.h"
#include "daemon/acu/vexa/udp_transport.h"
#include "daemon/acu/vexa/vexa_acu.h"
#include "fuzz/support/input.h"
#include "fuzz/support/quiet_events.h"

namespace {

std::deque<std::vector<std::uint8_t>>& replies() {
  static std::deque<std::vector<std::uint8_t>> waiting;
  return waiting;
}

// Every receive takes the next datagram; none left is a time-out. Flushing
// drops nothing: the script has no stale datagrams.
class scripted_transport final : public kvnd::acu::vexa::transport {
 public:
  void release() override { delete this; }
  void flush() override {}
  void send(std::span<const std::uint8_t>) override {}
  std::size_t receive(std::span<std::uint8_t> buffer) override {
    if (replies().empty()) throw kvnd::acu::timeout();
    const std::vector<std::uint8_t> next = std::move(replies().front());
    replies().pop_front();
    const std::size_t size = std::min(buffer.size(), next.size());
    if (size != 0) std::memcpy(buffer.data(), next.data(), size);
    return size;
  }
  void close() override {}
};

}  // namespace

namespace kvnd::acu::vexa {

std::string interface_of(const std::string& config) {
  std::istringstream words(config);
  std::string first;
  words >> first;
  return first;
}

transport_ptr udp_transport::open(const std::string&) { return transport_ptr(new scripted_transport); }

}  // namespace kvnd::acu::vexa

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::quiet_events quiet;
  fuzz::bytes_view input(data, size);
  const std::uint8_t choice = fuzz::take_byte(input);
  replies().clear();
  while (!input.empty()) {
    const fuzz::bytes_view part = fuzz::take_part(input);
    replies().emplace_back(part.begin(), part.end());
  }

  kvnd::acu::device_ptr acu(new kvnd::acu::vexa_acu);
  try {
    acu->start();
    kvnd::acu::acu_status status;
    acu->poll({(choice & 2) != 0, static_cast<std::uint8_t>((choice & 4) != 0 ? 200 : 0)}, status);
    if ((choice & 1) != 0) {
      const kvnd::acu::satellite_setting setting{-30000000, 1450000000, 500000, 2, "BAND=KU"};
      acu->set_satellite(setting);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
