#pragma once
// A file received by an upload: its name and the temporary file holding its
// bytes. No descriptor is kept: an upload of thousands of files holds only
// their paths, and each file is opened again when it is read. The temporary
// file is deleted with the object unless a consumer took it over.

#include <string>
#include <utility>
#include <vector>

#include "common/io/file_stream.h"

namespace kvnd {

class received_file {
 public:
  // A new, empty temporary file for name, made unique from
  // "/tmp/<name>-XXXXXX", and it open for writing. A name containing "/",
  // or one that makes the path longer than 255 characters, is refused with
  // "invalid file name".
  struct created;
  static created create(const std::string& name);

  received_file(std::string name, std::string path);
  received_file(received_file&& other) noexcept;
  received_file& operator=(received_file&& other) noexcept;
  received_file(const received_file&) = delete;
  received_file& operator=(const received_file&) = delete;
  ~received_file();

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  // The file opened for reading, at its start (posix::error when it cannot
  // be opened).
  io::binary::file_stream open() const;
  // Gives the temporary file up: whoever takes the path deletes it from now
  // on. Returns the path.
  std::string disown() { return std::exchange(path_, {}); }

 private:
  void discard() noexcept;

  std::string name_;
  std::string path_;
};

struct received_file::created {
  received_file file;
  io::binary::file_stream writing;
};

// What one upload produces, in the order the files arrived.
using received_list = std::vector<received_file>;

}  // namespace kvnd
