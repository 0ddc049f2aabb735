// The client side of the command protocol: replies of the satellite modem
// to the polls the handoff engine makes (current service area, status
// bytes, transmit switch), read through the real transaction and modem
// control over sockets in memory. The status bytes then give the antenna's
// receive hint. A scripted reply is there as soon as the request is sent,
// so the poll's exchange ends at once; a poll left waiting (no reply in the
// script) is dropped where it waits.
//
// Input: one byte (bits 0-1 the poll, bits 2-3 the modem model), then the
// script of datagrams (support/memory_net.h) that answer it.

#include <cstdint>
#include <exception>

#include "daemon/core/task.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/modem_control.h"
#include "daemon/upload/upload_manager.h"
#include "fuzz/support/input.h"
#include "fuzz/support/memory_net.h"
#include "fuzz/support/quiet_events.h"

namespace {

kvnd::task<> poll(kvnd::modem_control& modem, std::uint8_t choice) {
  try {
    switch (choice & 3) {
      case 0:
        co_await modem.read_current_area();
        break;
      case 1: {
        const auto status = co_await modem.read_status();
        kvnd::modem_control::hint_of(modem.settings.model, status);
        break;
      }
      default:
        co_await modem.set_transmit((choice & 3) == 2);
        break;
    }
  } catch (const std::exception&) {
    // A reply that does not read fails the poll; the engine counts it.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::quiet_events quiet;
  static kvnd::upload_manager uploads;  // takes the map manager's transfer items
  static kvnd::map_manager geography;
  fuzz::bytes_view input(data, size);
  const std::uint8_t choice = fuzz::take_byte(input);
  static constexpr kvnd::modem_model models[] = {kvnd::modem_model::mdx30, kvnd::modem_model::mdx50,
                                                 kvnd::modem_model::mdx80, kvnd::modem_model::mdx30};
  fuzz::memory_net::reset();
  fuzz::memory_net::script(input);

  kvnd::modem_control modem(geography);
  modem.settings.address = net::ipv4(10, 1, 1, 2);
  modem.settings.model = models[(choice >> 2) & 3];
  modem.settings.attempts = 3;
  modem.settings.wait = std::chrono::milliseconds(1);
  kvnd::task<> polling = poll(modem, choice);
  polling.start([](std::exception_ptr) {});
  return 0;
}
