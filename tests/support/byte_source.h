#pragma once
// A transport over bytes in memory for code that reads abstract input
// streams, remembering how it was read.

#include <algorithm>
#include <cstring>

#include "common/io/abstract_stream.h"
#include "common/io/error.h"
#include "tests/support/bytes.h"

namespace tarv::testing {

class byte_source : public io::packet::abstract_input_stream {
 public:
  explicit byte_source(bytes data) : data_(std::move(data)) {}
  void read(void* buffer, std::size_t count) override {
    if (count > data_.size() - consumed) throw io::underflow();
    if (count != 0) std::memcpy(buffer, data_.data() + consumed, count);
    consumed += count;
    largest = std::max(largest, count);
  }

  std::size_t consumed = 0;  // bytes read so far
  std::size_t largest = 0;   // the largest single read

 private:
  bytes data_;
};

}  // namespace tarv::testing
