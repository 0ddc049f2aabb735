// A request datagram of the command protocol as the unit's command port
// takes it: version, frame type, address block or multi entries, command
// lists; each command runs its real handler where one is registered here
// (file-transfer opens 38 and 39, the registration acknowledgement 16, the
// test position 0xDF) and fails as unsupported otherwise.

#include <cstdint>
#include <exception>

#include "common/param/parameter_set.h"
#include "daemon/ferrycast/manager.h"
#include "daemon/geo/map_manager.h"
#include "daemon/mcmd/frame.h"
#include "daemon/registration/status_update_manager.h"
#include "daemon/upload/upload_manager.h"
#include "fuzz/support/quiet_events.h"

namespace {

struct unit {
  fuzz::quiet_events quiet;
  kvnd::upload_manager uploads;  // takes the managers' transfer items
  kvnd::map_manager geography;
  kvnd::ferrycast::manager transfers;
  kvnd::status_update_manager registration;
  kvnd::multicommand::identity own{net::ipv4(10, 1, 1, 2), net::ipv4(255, 255, 255, 0),
                                   {0x00, 0x50, 0xC2, 0x12, 0x34, 0x56}, 0x1234};

  unit() {
    kvnd::parameter_set params;
    params.set("REGISTRATION-THRESHOLD", 0, "3");
    params.set("PERIODIC-UPDATE-INTERVAL", 0, "60000");
    params.set("REGISTRATION-LONG-INTERVAL", 0, "60000");
    params.set("REGISTRATION-SHORT-INTERVAL", 0, "1000");
    registration.load({params, true});
    registration.start();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static unit u;
  std::uint8_t reply[kvnd::multicommand::datagram_size];
  kvnd::multicommand::response rs{io::packet::output_stream(reply, sizeof reply)};
  try {
    kvnd::multicommand::process({data, size}, net::ipv4(10, 1, 1, 9), u.own, kvnd::multicommand::handlers(), rs);
  } catch (const std::exception&) {
    // Not a frame: dropped without reply.
  }
  return 0;
}
