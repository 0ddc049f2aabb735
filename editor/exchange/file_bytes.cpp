/*
 * Moves whole files between disk and memory with POSIX calls. A single read or write may transfer
 * less than asked, so both directions loop and advance an offset until every byte is through.
 */
#include "editor/exchange/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "common/io/file_stream.h"

namespace editor {

namespace {

// The test is "at or above", so 4294967295 bytes is the largest size accepted.
constexpr std::uint64_t size_limit = std::uint64_t{1} << 32;

io::binary::file_stream open_file(const std::string& path, int flags) {
  // The mode matters only when O_CREAT makes the file, and the process's umask still narrows it.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("unable to open file");
  return io::binary::file_stream(fd);
}

}  // namespace

std::vector<std::uint8_t> load_file_bytes(const std::string& path) {
  const io::binary::file_stream file = open_file(path, O_RDONLY);
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) throw std::runtime_error("unable to query file size");
  if (static_cast<std::uint64_t>(status.st_size) >= size_limit) throw std::runtime_error("file to large!");

  std::vector<std::uint8_t> data(static_cast<std::size_t>(status.st_size));
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t count = ::read(file.fd(), data.data() + got, data.size() - got);
    // A signal interrupted the call before any byte moved; the offset is unchanged and the same
    // request is repeated.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw std::runtime_error("failed to read from file!");
    // End of file before the size fstat reported, as when the file shrinks while being read.
    if (count == 0) throw std::runtime_error("unable to read complete file!");
    got += static_cast<std::size_t>(count);
  }
  return data;
}

void store_file_bytes(const std::string& path, std::span<const std::uint8_t> data) {
  io::binary::file_stream file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  std::size_t put = 0;
  while (put < data.size()) {
    const ssize_t count = ::write(file.fd(), data.data() + put, data.size() - put);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw std::runtime_error("failed to write to file!");
    if (count == 0) throw std::runtime_error("unable to write complete file!");
    put += static_cast<std::size_t>(count);
  }
  file.close();
}

}  // namespace editor
