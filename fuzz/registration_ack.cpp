// The management system's acknowledgement of a registration: command 16 in
// any frame the command port takes, unicast or addressed to the unit's
// hardware, IPv4 or network identity. The status update manager runs with
// its command registered; each input starts from an unregistered unit.

#include <cstdint>
#include <exception>

#include "common/param/parameter_set.h"
#include "daemon/mcmd/frame.h"
#include "daemon/registration/status_update_manager.h"
#include "fuzz/support/quiet_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::quiet_events quiet;
  static const kvnd::multicommand::identity own{
      net::ipv4(10, 1, 1, 2), net::ipv4(255, 255, 255, 0), {0x00, 0x50, 0xC2, 0x12, 0x34, 0x56}, 0x1234};
  kvnd::parameter_set params;
  params.set("REGISTRATION-THRESHOLD", 0, "3");
  params.set("PERIODIC-UPDATE-INTERVAL", 0, "60000");
  params.set("REGISTRATION-LONG-INTERVAL", 0, "60000");
  params.set("REGISTRATION-SHORT-INTERVAL", 0, "1000");
  kvnd::status_update_manager registration;
  registration.load({params, true});
  registration.start();

  std::uint8_t reply[kvnd::multicommand::datagram_size];
  kvnd::multicommand::response rs{io::packet::output_stream(reply, sizeof reply)};
  try {
    kvnd::multicommand::process({data, size}, net::ipv4(10, 1, 1, 9), own, kvnd::multicommand::handlers(), rs);
  } catch (const std::exception&) {
  }
  registration.stop();
  return 0;
}
