#pragma once
// A unit's configuration as its commands show it: the service area table
// (0xCE) and each area's bounds by number and name (0xD1). The fleet reads it
// from a unit to tell whether what the unit holds is still what the fleet
// installed, and makes the same view from a document before it pushes one:
// another tool's upload changes the table or the bounds and so the view.
// (What the view cannot see: a change of a polygon's points or of modem
// settings alone; a push with --full sends everything whatever the view.)

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fleet/protocol/unit_records.h"

namespace fleet {

struct config_view {
  std::vector<protocol::area_record> areas;
  std::map<std::uint32_t, std::vector<protocol::bound_name>> bounds;  // by area
};

// The digest of the view in a canonical form: areas by number, each with its
// bounds by number, so that the order either side lists them in does not
// matter.
std::string view_digest(const config_view& view);

}  // namespace fleet
