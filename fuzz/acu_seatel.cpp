// The Seatel controller's replies as the real driver reads them: a poll
// (position, heading, status), reading the satellite back, and pointing the
// antenna with its read-back verification. The driver runs over a channel
// whose replies come from the input (support/scripted_line_channel.h).
//
// Input: one byte (bits 0-1 the operation, bit 2 "novalidate", bit 3
// "ignore_error"), then the replies, each as one part.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "daemon/acu/device.h"
#include "daemon/acu/seatel/seatel_acu.h"
#include "fuzz/support/input.h"
#include "fuzz/support/scripted_line_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::bytes_view input(data, size);
  const std::uint8_t choice = fuzz::take_byte(input);
  std::vector<std::string> replies;
  while (!input.empty()) replies.emplace_back(fuzz::as_text(fuzz::take_part(input)));
  fuzz::line_script::reset(std::move(replies));

  kvnd::acu::device_ptr acu(new kvnd::acu::seatel_acu);
  std::string options;
  if ((choice & 4) != 0) options += "novalidate ";
  if ((choice & 8) != 0) options += "ignore_error";
  try {
    acu->configure("tcp 10.1.1.3 4001 250" + (options.empty() ? std::string() : "|" + options));
    acu->start();
    switch (choice & 3) {
      case 0: {
        kvnd::acu::acu_status status;
        acu->poll({}, status);
        break;
      }
      case 1: {
        kvnd::acu::satellite_setting setting;
        acu->get_satellite(setting);
        break;
      }
      default: {
        const kvnd::acu::satellite_setting setting{-30000000, 1450000000, 500000, 2, "rfselect=1"};
        acu->set_satellite(setting);
        break;
      }
    }
  } catch (const std::exception&) {
    // The driver's failure: the antenna manager counts it.
  }
  return 0;
}
