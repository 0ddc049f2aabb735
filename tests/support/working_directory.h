#pragma once
// Makes a private scratch directory the process's working directory while
// the object lives, for code that writes files relative to it.

#include <unistd.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace tarv::testing {

class working_directory {
 public:
  working_directory() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  working_directory(const working_directory&) = delete;
  working_directory& operator=(const working_directory&) = delete;
  ~working_directory() { std::filesystem::current_path(previous_); }

  const scratch_dir& dir() const { return dir_; }

 private:
  scratch_dir dir_;
  std::filesystem::path previous_;
};

}  // namespace tarv::testing
