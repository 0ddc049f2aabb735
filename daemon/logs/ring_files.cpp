#include "daemon/logs/ring_files.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "common/param/parameter_set.h"

namespace kvnd {

namespace {
// The unit keeps ring paths in a 256-byte buffer with its terminator.
constexpr std::size_t max_path = 255;
}  // namespace

std::string ring_path(const parameter_set& params, const std::string& name) {
  const std::string& value = params.get_text(name);
  const auto end =
      std::find_if(value.begin(), value.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  std::string path(value.begin(), end);
  if (path.size() > max_path) {
    throw std::runtime_error(name + " is longer than " + std::to_string(max_path) + " bytes");
  }
  return path;
}

}  // namespace kvnd
