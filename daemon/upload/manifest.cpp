#include "daemon/upload/manifest.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kvnd {

namespace {

constexpr std::size_t max_line = 254;

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  // Skipping whole runs of separators means "a,,b" gives two fields, never an empty one. At the
  // last field end is npos: substr stops at the end of the line and the next search ends the loop.
  while ((at = line.find_first_not_of(",\r\n", at)) != std::string::npos) {
    const std::size_t end = line.find_first_of(",\r\n", at);
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

mode_t octal_mode(const std::string& text) {
  // Six octal digits reach at most 262143, so stoul cannot overflow, and the digit test refuses
  // signs and spaces that stoul would accept.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("01234567") != std::string::npos) {
    throw std::runtime_error("invalid manifest");
  }
  return static_cast<mode_t>(std::stoul(text, nullptr, 8));
}

// Packages install below the unit's application root (empty on a unit,
// a private tree in tests): a directory with a ".." step would leave it.
const std::string& directory_within_root(const std::string& directory) {
  for (std::size_t at = 0; at <= directory.size();) {
    const std::size_t end = std::min(directory.find('/', at), directory.size());
    if (directory.compare(at, end - at, "..") == 0) throw std::runtime_error("invalid manifest");
    at = end + 1;
  }
  return directory;
}

}  // namespace

manifest read_manifest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("failed to open manifest");
  manifest entries;
  for (std::string line; std::getline(in, line) && line.size() <= max_line;) {
    if (line.starts_with(";")) continue;
    const std::vector<std::string> fields = fields_of(line);
    if (fields.empty()) continue;
    if (fields.size() < 4) throw std::runtime_error("invalid manifest");
    entries[fields[0]] = {octal_mode(fields[1]), directory_within_root(fields[2]), fields[3]};
  }
  return entries;
}

}  // namespace kvnd
