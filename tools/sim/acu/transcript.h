#pragma once
// A simulator's record of what it received, for the tests: one line per
// event, appended and flushed at once. Bytes outside the printable range
// are written as \r, \n or \xHH (a backslash as \\).

#include <cstdio>
#include <string>
#include <string_view>

namespace tarv::sim {

class transcript {
 public:
  // Writes nothing.
  transcript() = default;
  explicit transcript(const std::string& path);
  transcript(const transcript&) = delete;
  transcript& operator=(const transcript&) = delete;
  ~transcript();

  // "KIND TEXT", TEXT escaped; just "KIND" when TEXT is empty.
  void write(std::string_view kind, std::string_view text = {});

 private:
  std::FILE* file_ = nullptr;
};

std::string escaped(std::string_view bytes);

}  // namespace tarv::sim
