#pragma once
// Which files of a configuration a unit needs: over a satellite link a
// delta of the changed items saves minutes a vessel, but it is only sound
// when the fleet knows what the unit holds. A unit gets the whole set when
//  - nothing is known of its configuration (never pushed by the fleet, or its
//    last push failed half-way),
//  - its configuration was changed by another tool (the view its commands
//    show is not the one the fleet installed), or
//  - the operator asked for the whole set;
// otherwise only the items whose digest differs from what the store holds
// as installed, and the ones it does not hold.

#include <string>
#include <vector>

#include "fleet/batch/configuration_set.h"
#include "fleet/store/records.h"

namespace fleet {

struct push_plan {
  std::vector<batch_file> send;  // in the configuration's order
  bool whole = false;
  std::string why;  // "configuration not known", "delta: 1 of 6 items", ...
};

push_plan plan_push(const configuration_set& target, const item_digests& installed, const std::string& config_state,
                    bool whole_asked);

}  // namespace fleet
