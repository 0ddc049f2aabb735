#pragma once
// A number from a process's /proc/PID/status ("Threads", "VmRSS",
// "VmHWM", ...): 0 when the field is not there.

#include <sys/types.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace tarv::testing {

inline std::size_t status_field(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(name + ":")) return std::stoul(line.substr(name.size() + 1));
  }
  return 0;
}

}  // namespace tarv::testing
