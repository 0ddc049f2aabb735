#pragma once
// Tests at their full size (thousands of transfers, every length of a file)
// run only when asked for: ctest --preset heavy sets TARV_HEAVY_TESTS. The
// default run keeps a smaller size of the same test.

#include <cstdlib>
#include <string_view>

namespace tarv::testing {

inline bool heavy_run() {
  const char* value = std::getenv("TARV_HEAVY_TESTS");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace tarv::testing
