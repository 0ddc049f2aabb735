#pragma once
// Storages over an open file: the content of a get read from it, or a put
// written into it at the packets' offsets.

#include <cstdint>
#include <string>

#include "common/io/file_stream.h"
#include "daemon/ferrycast/storage.h"

namespace kvnd::ferrycast {

class ifstorage : public referenced_impl<istorage> {
 public:
  explicit ifstorage(io::binary::file_stream file) : file_(std::move(file)) {}

  // io::underflow where the file ends first.
  void read(void* buffer, std::size_t length, std::uint32_t offset) override;
  // The file's size now; "file too large" when it does not fit 32 bits.
  std::uint32_t size() override;

 private:
  io::binary::file_stream file_;
};

class ofstorage : public referenced_impl<ostorage> {
 public:
  // Creates or truncates the file at path, write-only, mode 0666 (less the
  // umask).
  explicit ofstorage(const std::string& path);
  // Writes into a file that is open already.
  explicit ofstorage(io::binary::file_stream file) : file_(std::move(file)) {}

  void write(const void* buffer, std::size_t length, std::uint32_t offset) override;
  // The file grows as packets arrive.
  void reserve(std::uint32_t) override {}

 protected:
  io::binary::file_stream& file() { return file_; }

 private:
  io::binary::file_stream file_;
};

}  // namespace kvnd::ferrycast
