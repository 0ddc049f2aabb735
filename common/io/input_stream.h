#pragma once
// A bounded read cursor over bytes the stream does not own. Every read either
// takes all the bytes it needs or throws io::underflow and leaves the position
// where it was.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "common/expected_value.h"
#include "common/io/byte_order.h"
#include "common/io/error.h"
#include "common/net/address.h"

namespace io {

template <std::endian Order>
class basic_input_stream {
 public:
  basic_input_stream() = default;
  basic_input_stream(const void* data, std::size_t size)
      : position_(static_cast<const std::uint8_t*>(data)), end_(position_ + size) {}
  explicit basic_input_stream(std::span<const std::uint8_t> bytes) : basic_input_stream(bytes.data(), bytes.size()) {}

  // Integers in the stream's byte order; bool as one byte (non-zero is true).
  // A double is always its IEEE 754 bytes least significant first.
  template <scalar T>
  T read() {
    constexpr std::endian order = std::same_as<T, double> ? std::endian::little : Order;
    return load<order, T>(take(sizeof(T)));
  }

  // A 32-bit length in the stream's byte order, then that many bytes.
  std::string read_text() {
    const std::uint32_t length = load<Order, std::uint32_t>(peek(sizeof(std::uint32_t)));
    if (length > remaining() - sizeof(std::uint32_t)) throw underflow();
    position_ += sizeof(std::uint32_t);
    const auto* bytes = take(length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
  }

  net::ipv4 read_ipv4() { return net::ipv4(read<std::uint32_t>()); }

  net::ethernet read_ethernet() {
    net::ethernet address;
    read_bytes(address.data(), address.size());
    return address;
  }

  void read_bytes(void* destination, std::size_t count) {
    const auto* bytes = take(count);
    if (count != 0) std::memcpy(destination, bytes, count);
  }

  void skip(std::size_t count) { take(count); }

  // The next count bytes as a stream of their own; this stream moves past them.
  basic_input_stream sub_stream(std::size_t count) {
    const auto* bytes = take(count);
    return basic_input_stream(bytes, count);
  }

  // Reads one byte and fails with expected_value unless it is `value`.
  template <class Char>
  void expect(Char value) {
    const auto found = static_cast<Char>(*peek(1));
    if (found != value) throw expected_value<Char>(value, found);
    ++position_;
  }

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - position_); }
  std::span<const std::uint8_t> rest() const { return {position_, remaining()}; }

 private:
  const std::uint8_t* peek(std::size_t count) const {
    if (count > remaining()) throw underflow();
    return position_;
  }
  const std::uint8_t* take(std::size_t count) {
    const auto* bytes = peek(count);
    position_ += count;
    return bytes;
  }

  const std::uint8_t* position_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

namespace packet {
// The wire form: integers big-endian.
using input_stream = basic_input_stream<std::endian::big>;
}  // namespace packet

namespace little_endian {
// Files kept on the unit's storage: integers least significant byte first.
using input_stream = basic_input_stream<std::endian::little>;
}  // namespace little_endian

}  // namespace io
