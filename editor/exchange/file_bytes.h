#pragma once
// Whole files in and out, for the service bounds and coordinated areas files
// that are exchanged exactly as the document stores them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace editor {

// Fails with "unable to open file", "unable to query file size", "file to
// large!" (4 GiB or more), "failed to read from file!" or "unable to read
// complete file!".
std::vector<std::uint8_t> load_file_bytes(const std::string& path);

// Creates or truncates the file. Fails with "unable to open file", "failed to
// write to file!" or "unable to write complete file!".
void store_file_bytes(const std::string& path, std::span<const std::uint8_t> data);

}  // namespace editor
