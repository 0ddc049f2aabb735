#include "daemon/params/configuration.h"

#include <stdexcept>

namespace kvnd {

// The sets point at one another, so a copied object would still fall back to the sets of its
// source.
configuration::configuration() : root(nullptr), defaults(&root), active(&defaults) {}

void configuration::load(const std::string& root_file) {
  root_path = root_file;
  if (!root.read_file(root_path)) throw std::runtime_error("Cannot continue, unable to open root param file!");
  active_path = root.get_text("ACTIVE-CONFIG");
  default_path = root.get_text("DEFAULT-CONFIG");
  if (!defaults.read_file(default_path)) {
    throw std::runtime_error("Cannot continue, unable to open default config file!");
  }
  active.read_file(active_path);
}

void configuration::clear() {
  for (parameter_set* set : {&active, &defaults, &root}) {
    set->clear();
    set->clear();
  }
}

}  // namespace kvnd
