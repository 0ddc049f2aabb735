#pragma once
// How a batch runs, kept with it in the store so that the service carries on
// with the same rules when the command line that made it is gone.

#include <cstdint>
#include <string>

namespace fleet {

struct batch_options {
  std::size_t parallel = 4;         // units at once
  std::int64_t attempts = 3;        // before a silent unit waits for its return
  std::int64_t retry_delay_s = 30;  // between those attempts
  bool whole = false;               // push: the whole set to every unit
  std::uint32_t wan_rate = 256;     // kbit/s of file transfers over a wide-area link

  std::string to_text() const;
  // Unreadable or missing fields keep their defaults.
  static batch_options from_text(const std::string& text);
};

}  // namespace fleet
