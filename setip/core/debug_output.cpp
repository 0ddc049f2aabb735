#include "setip/core/debug_output.h"

#include <cstdio>

namespace setip {

void write_to_standard_error(const std::string& text) {
  // One call, so that lines of the two threads never interleave.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace setip
