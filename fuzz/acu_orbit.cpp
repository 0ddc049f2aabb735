// The Orbit AL-7xxx controller's replies as the real driver reads them: a
// poll (position and compass), reading the satellite back, and the
// inertial-unit and mode checks that come before pointing the antenna. The
// driver runs over a channel whose replies come from the input
// (support/scripted_line_channel.h).
//
// Input: one byte (bit 0: read the satellite back, else poll; bit 1: then
// try to point), then the replies, each as one part.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "daemon/acu/device.h"
#include "daemon/acu/orbit/orbit_al_7xxx.h"
#include "fuzz/support/input.h"
#include "fuzz/support/scripted_line_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::bytes_view input(data, size);
  const std::uint8_t choice = fuzz::take_byte(input);
  std::vector<std::string> replies;
  while (!input.empty()) replies.emplace_back(fuzz::as_text(fuzz::take_part(input)));
  fuzz::line_script::reset(std::move(replies));

  auto* orbit = new kvnd::acu::orbit_al_7xxx;
  kvnd::acu::device_ptr acu(orbit);
  try {
    acu->configure("tcp 10.1.1.3 4002 250");
    acu->start();
    if ((choice & 1) != 0) {
      kvnd::acu::satellite_setting setting;
      acu->get_satellite(setting);
    } else {
      kvnd::acu::acu_status status;
      acu->poll({}, status);
    }
  } catch (const std::exception&) {
  }
  // Pointing waits three seconds for the acquisition once every check has
  // passed; an input that gets that far only looks at the checks.
  if ((choice & 2) != 0) {
    try {
      const kvnd::acu::satellite_setting setting{-30000000, 1450000000, 500000, 3, "lnbv=18"};
      acu->set_satellite(setting);  // polarization 3 is refused before the wait
    } catch (const std::exception&) {
    }
  }
  acu->stop();
  return 0;
}
