#pragma once
// Points TMPDIR at a private scratch directory while the object lives, so
// that code making temporary files leaves nothing behind.

#include <stdlib.h>

#include <optional>
#include <string>

#include "tests/support/scratch_dir.h"

namespace tarv::testing {

class private_tmpdir {
 public:
  private_tmpdir() {
    if (const char* old = ::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  private_tmpdir(const private_tmpdir&) = delete;
  private_tmpdir& operator=(const private_tmpdir&) = delete;
  ~private_tmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  const scratch_dir& dir() const { return dir_; }

 private:
  scratch_dir dir_;
  std::optional<std::string> old_;
};

}  // namespace tarv::testing
