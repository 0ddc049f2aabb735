// The service area file: received whole (refused unless every line reads)
// and loaded as stored (entries up to a failing line), and the records as
// the engine's commands report them.

#include <cstdint>
#include <stdexcept>

#include "common/io/output_stream.h"
#include "daemon/handoff/service_area.h"
#include "fuzz/support/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::memory_file file("service-areas");
  const std::string& path = file.hold({data, size});

  kvnd::service_area_table received;
  try {
    received = kvnd::read_received_service_areas(path);
  } catch (const std::exception&) {
  }

  kvnd::service_area_table loaded;
  try {
    kvnd::load_service_area_file(path, loaded);
  } catch (const std::exception&) {
  }
  for (const auto& [id, area] : received) {
    if (!loaded.exists(id) || loaded.find(id) != area) __builtin_trap();  // whole file read, same entries
  }

  std::uint8_t reply[1468];
  for (const auto& [id, area] : loaded) {
    io::packet::output_stream out(reply, sizeof reply);
    try {
      area.write(out);
    } catch (const io::overflow&) {
      // Too long for one reply: the command fails with that.
    }
  }
  return 0;
}
