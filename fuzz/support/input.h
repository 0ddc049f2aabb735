#pragma once
// Small helpers of the fuzz programs: the input cut into parts, and a file
// in memory for parsers that read a path.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/io/abstract_stream.h"
#include "common/io/error.h"

namespace fuzz {

using bytes_view = std::span<const std::uint8_t>;

// Takes one part off the front of the input: a 16-bit big-endian length and
// that many bytes (fewer when the input ends first).
inline bytes_view take_part(bytes_view& input) {
  std::size_t length = 0;
  if (input.size() >= 2) length = std::size_t{input[0]} << 8 | input[1];
  input = input.subspan(std::min<std::size_t>(2, input.size()));
  const bytes_view part = input.first(std::min(length, input.size()));
  input = input.subspan(part.size());
  return part;
}

// One byte off the front; 0 when the input is empty.
inline std::uint8_t take_byte(bytes_view& input) {
  if (input.empty()) return 0;
  const std::uint8_t b = input[0];
  input = input.subspan(1);
  return b;
}

// An unsigned 32-bit big-endian number off the front (missing bytes are 0).
inline std::uint32_t take_u32(bytes_view& input) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | take_byte(input);
  return value;
}

inline std::string_view as_text(bytes_view bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The input as a byte stream, as a connection delivers it; io::underflow
// at its end.
class byte_source final : public io::packet::abstract_input_stream {
 public:
  explicit byte_source(bytes_view bytes) : bytes_(bytes.begin(), bytes.end()) {}
  void read(void* buffer, std::size_t count) override {
    if (count > bytes_.size() - at_) throw io::underflow();
    if (count != 0) std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
  }
  std::size_t consumed() const { return at_; }
  // The bytes not read yet, to be changed before they are.
  std::span<std::uint8_t> rest() { return std::span<std::uint8_t>(bytes_).subspan(at_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// An LZMA-alone header states its dictionary size (up to 4 GiB), which the
// unit allocates as stated. Under AddressSanitizer such an allocation costs
// seconds (its shadow memory is written whole), so the fuzz programs keep
// the stated size to the editor's 16 MiB; the rest of the stream is as the
// fuzzer made it.
inline void keep_dictionary_small(std::span<std::uint8_t> stream) {
  if (stream.size() < 5) return;
  std::uint32_t size = 0;
  for (int i = 4; i >= 1; --i) size = size << 8 | stream[static_cast<std::size_t>(i)];
  constexpr std::uint32_t largest = 1u << 24;
  if (size <= largest) return;
  size = largest;
  for (std::size_t i = 1; i <= 4; ++i, size >>= 8) stream[i] = static_cast<std::uint8_t>(size);
}

// A file that lives in memory (memfd) and is reached through a path, so
// that code which opens files by name reads exactly the bytes given.
class memory_file {
 public:
  explicit memory_file(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;
  ~memory_file() { ::close(fd_); }

  // Replaces the content; returns the path that opens it.
  const std::string& hold(bytes_view content) {
    if (::ftruncate(fd_, 0) != 0) throw std::runtime_error("ftruncate failed");
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t put = ::pwrite(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
      if (put <= 0) throw std::runtime_error("pwrite failed");
      done += static_cast<std::size_t>(put);
    }
    return path_;
  }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace fuzz
