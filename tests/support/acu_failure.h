#pragma once
// The text and code of the antenna driver failure a call ends with.

#include <functional>
#include <string>
#include <utility>

#include "daemon/acu/errors.h"

namespace tarv::testing {

// The text and code of the acu::exception fn throws; code -1 for another
// failure, whose text is then given; empty text and code 0 for none.
inline std::pair<std::string, int> acu_failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const kvnd::acu::exception& failure) {
    return {failure.what(), failure.code()};
  } catch (const std::exception& failure) {
    return {failure.what(), -1};
  }
  return {{}, 0};
}

}  // namespace tarv::testing
