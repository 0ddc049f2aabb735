#pragma once
// The version line of the About box, from the program's own version
// information: four numbers (major, minor, build, revision).

#include <optional>
#include <string>
#include <string_view>

namespace editor {

// "version 1.5.1.0" for "1.5.1.0"; nothing when the program carries no
// version information (the box then does not open). Anything but four
// numbers from 0 to 65535 joined by "." fails with "Version information is
// corrupt!".
std::optional<std::string> about_version_text(std::string_view version_information);

}  // namespace editor
