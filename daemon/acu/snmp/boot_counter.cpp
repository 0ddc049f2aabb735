#include "daemon/acu/snmp/boot_counter.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/io/replace_file.h"
#include "common/posix/error.h"

namespace kvnd::acu::snmp {

namespace {

// The highest boot count SNMPv3 allows; an engine that reached it stays.
constexpr std::uint32_t highest_count = 2147483647;

using counts = std::vector<std::pair<std::string, std::uint32_t>>;

// The count is read as a signed 64-bit number so that "-1" is seen as negative and refused instead
// of wrapping to a large unsigned value.
std::pair<std::string, std::uint32_t> entry_of(const std::string& line, const std::string& path, int number) {
  std::istringstream fields(line);
  std::string engine, rest;
  long long count = -1;
  fields >> engine >> count;
  if (fields.fail() || count < 0 || count > highest_count || (fields >> rest)) {
    throw std::runtime_error("Malformed boot counter file " + path + " at line " + std::to_string(number));
  }
  return {engine, static_cast<std::uint32_t>(count)};
}

counts read_counts(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    if (errno == ENOENT) return {};
    posix::throw_errno();
  }
  counts all;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // Blank lines are skipped after being counted, so the number in an error matches the file.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    all.push_back(entry_of(line, path, number));
  }
  if (in.bad()) posix::throw_errno();
  return all;
}

}  // namespace

std::uint32_t raise_boot_counter(const std::string& path, const std::string& engine_id) {
  counts all = read_counts(path);
  auto found = std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.first == engine_id; });
  if (found == all.end()) found = all.insert(all.end(), {engine_id, 0});
  // At the limit the sum is 2147483648, which still fits the unsigned type before min brings it
  // back.
  found->second = std::min(found->second + 1, highest_count);
  std::string text;
  for (const auto& [engine, count] : all) text += engine + " " + std::to_string(count) + "\n";
  io::replace_file(path, text);
  return found->second;
}

}  // namespace kvnd::acu::snmp
