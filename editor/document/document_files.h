#pragma once
// Where a document's file lives: a fresh temporary file for a new document,
// and the move to the name chosen at its first save.

#include <string>

namespace editor {

// Creates an empty file whose name begins with prefix in the temporary
// directory and returns its path. Throws posix::error.
std::string create_temporary_file(const std::string& prefix);

// Moves the file, replacing any file at `to`, also to another file system.
// Throws posix::error; a failed move leaves both paths as they were.
void move_file(const std::string& from, const std::string& to);

}  // namespace editor
