#pragma once
// The modem's files, kept in a directory so that tests can put files there
// for the modem to serve and read what it received. Names are plain file
// names: anything that would leave the directory is refused.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace modem_sim {

class file_store {
 public:
  explicit file_store(std::filesystem::path directory);

  static bool valid_name(const std::string& name);

  // The named file's bytes; nothing when there is no such file.
  std::optional<std::vector<std::uint8_t>> read(const std::string& name) const;
  // Replaces the named file (written aside, then renamed into place).
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::filesystem::path directory_;
};

}  // namespace modem_sim
