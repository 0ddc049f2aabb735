#pragma once
// What the engine knows of the polls of one peer (the modem or the antenna
// controller): counts, and the text of the last failure once failures have
// lasted three polls.

#include <cstdint>
#include <string>

namespace kvnd {

struct poll_record {
  static constexpr std::uint32_t never_succeeded = 1000;

  bool configured = false;
  std::string error;
  std::uint32_t polls = 0;
  std::uint32_t errors = 0;
  std::uint32_t consecutive_failures = never_succeeded;

  // After each poll. A single failure is often a lost datagram: the error
  // text stands only from the third failure in a row on.
  void update(bool succeeded) {
    if (succeeded) {
      consecutive_failures = 0;
      return;
    }
    if (consecutive_failures < never_succeeded) ++consecutive_failures;
    if (consecutive_failures < 3) error.clear();
  }
};

}  // namespace kvnd
