#include "editor/ui/about_version.h"

#include <charconv>
#include <stdexcept>

namespace editor {

std::optional<std::string> about_version_text(std::string_view version_information) {
  if (version_information.empty()) return std::nullopt;
  const auto corrupt = [] { return std::runtime_error("Version information is corrupt!"); };
  std::string text = "version ";
  const char* at = version_information.data();
  const char* const end = at + version_information.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at == end || *at != '.') throw corrupt();
      ++at;
    }
    unsigned number = 0;
    const auto read = std::from_chars(at, end, number);
    // from_chars takes no sign or space and fails on an empty range, as after the last dot of
    // "1.5.1.".
    if (read.ec != std::errc() || number > 0xFFFF) throw corrupt();
    text += (part > 0 ? "." : "") + std::to_string(number);
    at = read.ptr;
  }
  // A fifth part, as in "1.5.1.0.2", is left over here.
  if (at != end) throw corrupt();
  return text;
}

}  // namespace editor
