/*
 * Reads and writes whole files in one directory, which must already exist. Both directions check
 * the name first, but a bad name reads as a missing file and makes a write throw.
 */
#include "tools/sim/modem/file_store.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace modem_sim {

file_store::file_store(std::filesystem::path directory) : directory_(std::move(directory)) {
  if (!std::filesystem::is_directory(directory_)) {
    throw std::runtime_error("not a directory: " + directory_.string());
  }
}

bool file_store::valid_name(const std::string& name) {
  // Without a slash a name cannot reach another directory. A zero byte would end the path early in
  // system calls.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::optional<std::vector<std::uint8_t>> file_store::read(const std::string& name) const {
  if (!valid_name(name)) return std::nullopt;
  std::ifstream in(directory_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void file_store::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  if (!valid_name(name)) throw std::runtime_error("invalid file name: " + name);
  // In the same directory, so the rename stays within one file system and readers see the old file
  // or the new one, not a partly written one.
  const std::filesystem::path aside = directory_ / ("." + name + ".part");
  {
    // The inner block closes the stream, flushing it, before the rename.
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + aside.string());
  }
  std::filesystem::rename(aside, directory_ / name);
}

}  // namespace modem_sim
