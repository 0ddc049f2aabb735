#include "daemon/upload/received_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "common/posix/error.h"

namespace kvnd {

namespace {
// The unit's path buffers hold 255 characters and a terminator.
constexpr std::size_t max_path = 255;
}  // namespace

received_file::created received_file::create(const std::string& name) {
  std::string path = "/tmp/" + name + "-XXXXXX";
  if (name.find('/') != std::string::npos || path.size() > max_path) {
    throw std::runtime_error("invalid file name");
  }
  io::binary::file_stream writing(posix::check(::mkostemp(path.data(), O_CLOEXEC)));
  return {received_file(name, std::move(path)), std::move(writing)};
}

received_file::received_file(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}

received_file::received_file(received_file&& other) noexcept
    : name_(std::move(other.name_)), path_(std::exchange(other.path_, {})) {}

received_file& received_file::operator=(received_file&& other) noexcept {
  if (this != &other) {
    discard();
    name_ = std::move(other.name_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

received_file::~received_file() { discard(); }

io::binary::file_stream received_file::open() const { return io::binary::file_stream(path_, O_RDONLY); }

void received_file::discard() noexcept {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace kvnd
