/*
 * Maps a whole file read-only into memory and unmaps it when the owner goes away. Pointer and size
 * travel together: a move hands both over and leaves the source empty, so each mapping is released
 * once.
 */
#include "common/io/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <utility>

#include "common/io/file_stream.h"
#include "common/posix/error.h"

namespace io {

mapped_file::mapped_file(const std::string& path) {
  // Needed only during construction: a mapping stays valid after its descriptor is closed.
  const binary::file_stream file(path, O_RDONLY);
  struct stat status {};
  posix::check(::fstat(file.fd(), &status));
  size_ = static_cast<std::size_t>(status.st_size);
  // mmap refuses a length of zero, so an empty file must return here.
  if (size_ == 0) return;  // nothing to map; data() stays null
  void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (at == MAP_FAILED) posix::throw_errno();
  data_ = static_cast<const std::uint8_t*>(at);
}

mapped_file::mapped_file(mapped_file&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

mapped_file& mapped_file::operator=(mapped_file&& other) noexcept {
  if (this != &other) {
    // The old mapping has to go before its pointer and size are overwritten, or it could no longer
    // be unmapped.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

mapped_file::~mapped_file() { release(); }

void mapped_file::release() noexcept {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace io
