/*
 * Holds the data side of a transfer: received chunks are appended to a buffer, and uploads are
 * handed out piece by piece from memory or from an open disk file. Both upload readers keep their
 * own position between calls and return 0 at the end.
 */
#include "editor/transfer/transfer_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace editor {

void memory_download_file::begin(std::uint32_t size, progress_view& progress) {
  data_.clear();
  data_.reserve(size);
  progress.set_label(display_name());
  progress.set_range(size);
  progress.set_position(0);
}

void memory_download_file::receive(std::span<const std::uint8_t> data) {
  data_.insert(data_.end(), data.begin(), data.end());
}

std::size_t memory_upload_file::read(std::span<std::uint8_t> into) {
  // With 10 bytes held and at_ at 8, a 4-byte span gets 2 bytes and the next call gets 0; at_
  // never passes the end, so the subtraction cannot wrap.
  const std::size_t count = std::min(into.size(), data_.size() - at_);
  if (count != 0) std::memcpy(into.data(), data_.data() + at_, count);
  at_ += count;
  return count;
}

file_upload_file::file_upload_file(std::string unit_name, std::string display_name, const std::string& path)
    : upload_file(std::move(unit_name), std::move(display_name)), file_(std::fopen(path.c_str(), "rb")) {
  if (!file_) throw local_file_error("unable to open file");
  struct stat status {};
  // A throw from here on still closes the file, because file_ is already constructed.
  if (::fstat(::fileno(file_.get()), &status) != 0) throw local_file_error("unable to query file size");
  if (status.st_size > std::numeric_limits<std::uint32_t>::max()) throw local_file_error("file to large!");
  size_ = static_cast<std::uint32_t>(status.st_size);
}

void file_upload_file::rewind() { std::rewind(file_.get()); }

std::size_t file_upload_file::read(std::span<std::uint8_t> into) {
  const std::size_t count = std::fread(into.data(), 1, into.size(), file_.get());
  // A short count from fread means either end of file or an error; only ferror tells them apart.
  if (std::ferror(file_.get())) throw local_file_error("failed to read from file!");
  return count;
}

}  // namespace editor
