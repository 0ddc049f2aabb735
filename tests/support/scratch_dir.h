/*
 * Makes a uniquely named directory under /tmp, hands out paths inside it and deletes the whole
 * tree on destruction, so those paths serve only while the object lives.
 */
#pragma once
// A private temporary directory, removed with everything in it.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarv::testing {

class scratch_dir {
 public:
  scratch_dir() {
    // mkdtemp replaces the X's in place, hence a writable array.
    char name[] = "/tmp/tarv-test-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  ~scratch_dir() { std::filesystem::remove_all(path_); }

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the semicolon, so the content is written out before the path
    // is returned.
    std::ofstream(file(name), std::ios::binary) << content;
    return file(name);
  }

 private:
  std::filesystem::path path_;
};

// A missing file reads as an empty string.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tarv::testing
