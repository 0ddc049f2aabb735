#pragma once
// A file received by an upload: its name, the temporary file holding its
// bytes, and that file open. The temporary file is closed and deleted with
// the object unless a consumer took it over.

#include <string>
#include <utility>
#include <vector>

#include "io/file_stream.h"

namespace kvnd {

class received_file {
 public:
  // A new, empty temporary file for name, made unique from
  // "/tmp/<name>-XXXXXX". A name containing "/", or one that makes the path
  // longer than 255 characters, is refused with "invalid file name".
  static received_file create(const std::string& name);

  received_file(std::string name, std::string path, io::binary::file_stream file);
  received_file(received_file&& other) noexcept;
  received_file& operator=(received_file&& other) noexcept;
  received_file(const received_file&) = delete;
  received_file& operator=(const received_file&) = delete;
  ~received_file();

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  io::binary::file_stream& file() { return file_; }
  // Gives the temporary file up: whoever takes the path deletes it from now
  // on. Returns the path.
  std::string disown() { return std::exchange(path_, {}); }

 private:
  void discard() noexcept;

  std::string name_;
  std::string path_;
  io::binary::file_stream file_;
};

// What one upload produces, in the order the files arrived.
using received_list = std::vector<received_file>;

}  // namespace kvnd
