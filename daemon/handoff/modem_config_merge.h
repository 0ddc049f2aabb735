#pragma once
// Programming an MDX30 or MDX50 edits the modem's own configuration: the
// settings of a service area replace or join the lines of the file fetched
// from the modem, and its registration extras are renumbered from 0.

#include <string>
#include <string_view>
#include <vector>

#include "daemon/handoff/modem_config_file.h"

namespace kvnd {

// A registration extra to set: its name (the start of its value, e.g. "C1")
// and its whole value; an empty value removes the extra from the modem.
struct registration_extra {
  std::string name;
  std::string value;
};

struct merged_config {
  std::string text;
  // Extras beyond the ten the modem numbers (0 to 9), left out.
  std::vector<std::string> dropped;
};

// Lines of fetched whose key matches a setting take its value, extra lines
// whose value starts with an extra's name take that extra's value (a line
// whose new value is empty is dropped); the settings and extras left over
// are appended. Lines without a setting, or whose key has no "#", stay.
merged_config merge_modem_config(std::string_view fetched, std::vector<modem_setting> settings,
                                 std::vector<registration_extra> extras);

}  // namespace kvnd
