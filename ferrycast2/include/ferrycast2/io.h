#pragma once
// Where the bytes of a transfer come from (input, for a put) and go to
// (output, for a get). The caller implements them, or makes file-backed ones
// with the two factories.

#include <cstdint>

#include "ferrycast2/export.h"

namespace ferrycast2 {

class FERRYCAST2_API io {
 public:
  io() = default;
  io(const io&) = default;
  io& operator=(const io&) = default;
  virtual ~io();
};

class FERRYCAST2_API input : public io {
 public:
  // The size of the file in bytes.
  virtual std::uint32_t size() = 0;
  // Copies length bytes at offset into buffer.
  virtual void read(std::uint32_t offset, void* buffer, std::uint32_t length) = 0;
};

class FERRYCAST2_API output : public io {
 public:
  // Called once, when the size of the file is known.
  virtual void reserve(std::uint32_t size) = 0;
  // Stores length bytes at offset. Packets may come in any order and more
  // than once.
  virtual void write(std::uint32_t offset, const void* buffer, std::uint32_t length) = 0;
};

// An input reading the file at path. Fails with error::file: "Cannot open
// file for input"; its size() with "Cannot query file size" or "File is
// greater that 4GB"; its read() with "File seek failed" or "File read
// failed". The caller owns the object and deletes it.
FERRYCAST2_API input* create_file_input(const char* path);

// An output that creates or truncates the file at path. Fails with
// error::file: "Cannot open file for output"; its write() with "File seek
// failed" or "File write failed". The caller owns the object and deletes it.
FERRYCAST2_API output* create_file_output(const char* path);

}  // namespace ferrycast2
