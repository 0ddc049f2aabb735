#pragma once
// The unit's factory default parameters (packaging/config), for tests that
// load managers outside a running daemon and override what they need.

#include <stdexcept>

#include "common/param/parameter_set.h"

namespace tarv::testing {

inline void read_factory_defaults(kvnd::parameter_set& into) {
  if (!into.read_file(TARV_SOURCE_DIR "/packaging/config/tarvd-default.conf")) {
    throw std::runtime_error("factory defaults not found");
  }
}

}  // namespace tarv::testing
