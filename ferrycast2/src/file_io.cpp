// The file-backed input and output of the factories. Every failure is
// error::file with the text that says which step failed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <new>

#include "ferrycast2/error.h"
#include "ferrycast2/io.h"

namespace ferrycast2 {

io::~io() = default;

namespace {

class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { ::close(fd_); }

  // Moves to offset; "File seek failed" when it cannot.
  void seek(std::uint32_t offset) const {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
      throw error(error::file, "File seek failed");
    }
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class file_input final : public input {
 public:
  explicit file_input(int fd) : file_(fd) {}

  std::uint32_t size() override {
    struct stat status {};
    if (::fstat(file_.fd(), &status) != 0) throw error(error::file, "Cannot query file size");
    if (status.st_size > std::numeric_limits<std::uint32_t>::max()) {
      throw error(error::file, "File is greater that 4GB");
    }
    return static_cast<std::uint32_t>(status.st_size);
  }

  void read(std::uint32_t offset, void* buffer, std::uint32_t length) override {
    file_.seek(offset);
    auto* at = static_cast<char*>(buffer);
    // A short read is repeated; one that ends early means the file shrank.
    for (std::uint32_t done = 0; done < length;) {
      const ssize_t got = ::read(file_.fd(), at + done, length - done);
      if (got <= 0) throw error(error::file, "File read failed");
      done += static_cast<std::uint32_t>(got);
    }
  }

 private:
  descriptor file_;
};

class file_output final : public output {
 public:
  explicit file_output(int fd) : file_(fd) {}

  void reserve(std::uint32_t) override {}

  void write(std::uint32_t offset, const void* buffer, std::uint32_t length) override {
    file_.seek(offset);
    const auto* at = static_cast<const char*>(buffer);
    for (std::uint32_t done = 0; done < length;) {
      const ssize_t put = ::write(file_.fd(), at + done, length - done);
      if (put <= 0) throw error(error::file, "File write failed");
      done += static_cast<std::uint32_t>(put);
    }
  }

 private:
  descriptor file_;
};

// The object owning fd; fd is closed when there is no memory for it.
template <class File>
File* adopt(int fd) {
  File* file = new (std::nothrow) File(fd);
  if (file == nullptr) {
    ::close(fd);
    throw error(error::memory);
  }
  return file;
}

}  // namespace

input* create_file_input(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw error(error::file, "Cannot open file for input");
  return adopt<file_input>(fd);
}

output* create_file_output(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw error(error::file, "Cannot open file for output");
  return adopt<file_output>(fd);
}

}  // namespace ferrycast2
