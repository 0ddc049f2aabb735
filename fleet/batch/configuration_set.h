#pragma once
// A configuration as the fleet pushes it: the unit's files made from a
// document (as the editor's upload makes them), each with its digest, the
// digest of the whole set, and the digest of the view the unit's commands
// will show once it holds them (config/config_view.h).

#include <string>
#include <vector>

#include "editor/lint/configuration_lint.h"
#include "fleet/store/records.h"

namespace fleet {

struct configuration_set {
  std::vector<batch_file> files;  // in the order the unit applies them
  std::string digest;             // of the whole set
  std::string view;               // of the view the unit will show

  item_digests digests() const;
};

// The document, or the directory of unit files, at `where`. Fails as the
// editor does when it cannot read it ("cannot read the configuration ...")
// or when an area has no service bounds.
configuration_set load_configuration(const std::string& where);

// The configuration checks of tarvcfg lint, with its defaults.
std::vector<editor::lint::finding> lint_configuration(const std::string& where, const editor::lint::settings& checks);

// The set from a batch's stored files.
configuration_set configuration_of(std::vector<batch_file> files, std::string view);

}  // namespace fleet
