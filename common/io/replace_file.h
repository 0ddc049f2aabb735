#pragma once
// Replacing a file's whole content so that a power cut leaves either the old
// or the new file, never a mixture: the bytes go to a temporary file beside
// the target, are flushed to storage, and the temporary file is renamed over
// the target. The new file has permissions 0666 less the process mask.

#include <string>
#include <string_view>

namespace io {

// Throws posix::error when the file cannot be written.
void replace_file(const std::string& path, std::string_view content);
// The same with the content of another file.
void replace_file_from(const std::string& path, const std::string& source);

}  // namespace io
