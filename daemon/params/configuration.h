#pragma once
// The daemon's three parameter layers: the root file, the factory defaults
// and the active (saved) configuration. A lookup in the active set falls back
// to the defaults and then to the root.

#include <string>

#include "common/param/parameter_set.h"

namespace kvnd {

class configuration {
 public:
  configuration();
  configuration(const configuration&) = delete;
  configuration& operator=(const configuration&) = delete;

  // Reads the root file, then the files it names by DEFAULT-CONFIG and
  // ACTIVE-CONFIG. A missing root or default file fails with the start-up
  // message; a missing active file leaves the active set empty.
  void load(const std::string& root_file);
  // Empties the three sets.
  void clear();

  parameter_set root;
  parameter_set defaults;
  parameter_set active;

  std::string root_path;
  std::string active_path;
  std::string default_path;
};

}  // namespace kvnd
