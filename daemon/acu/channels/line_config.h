#pragma once
// The configuration string of the line devices:
//   channel-type SPACE channel-configuration [ "|" device-options ]

#include <string>
#include <string_view>

namespace kvnd::acu {

struct line_config {
  std::string channel_type;
  std::string channel_config;
  std::string options;  // empty without a bar
};

// Splits the string; blanks around each part are dropped. A string without
// a space between the type and the rest is rejected.
line_config split_line_config(std::string_view text);

}  // namespace kvnd::acu
