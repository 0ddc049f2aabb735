/*
 * Makes a document's first file and later moves it to its chosen name. The temporary file is left
 * on disk, closed and empty.
 */
#include "editor/document/document_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/io/replace_file.h"
#include "common/posix/error.h"

namespace editor {

std::string create_temporary_file(const std::string& prefix) {
  std::string path = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkostemp writes the unique suffix into path itself, so the path is complete only after this
  // call.
  posix::check(::close(posix::check(::mkostemp(path.data(), O_CLOEXEC))));
  return path;
}

void move_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return;
  // Only a rename across file systems goes on to the copy. The source is unlinked last, so a copy
  // that throws leaves it in place.
  if (errno != EXDEV) posix::throw_errno();
  io::replace_file_from(to, from);
  posix::check(::unlink(from.c_str()));
}

}  // namespace editor
