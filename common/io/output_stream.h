#pragma once
// A bounded write cursor over a buffer the stream does not own. Every write
// either stores all its bytes or throws io::overflow and leaves the position
// where it was.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "common/io/byte_order.h"
#include "common/io/error.h"
#include "common/net/address.h"

namespace io {

// Room for a count or a length whose value is known only after the fields that
// follow it are written.
template <std::endian Order, class T>
class place_holder {
  static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>);

 public:
  place_holder() = default;
  explicit place_holder(std::uint8_t* where) : where_(where) {}

  void set(T value) {
    if (where_ == nullptr) throw std::runtime_error("null place_holder dereferenced!");
    store<Order, T>(where_, value);
  }

 private:
  std::uint8_t* where_ = nullptr;
};

template <std::endian Order>
class basic_output_stream {
 public:
  basic_output_stream() = default;
  basic_output_stream(void* buffer, std::size_t capacity)
      : begin_(static_cast<std::uint8_t*>(buffer)), position_(begin_), end_(begin_ + capacity) {}
  explicit basic_output_stream(std::span<std::uint8_t> buffer) : basic_output_stream(buffer.data(), buffer.size()) {}

  // The type is always named by the caller, so that write<std::uint16_t>(n)
  // cannot silently become a four-byte int.
  template <scalar T>
  void write(std::type_identity_t<T> value) {
    constexpr std::endian order = std::same_as<T, double> ? std::endian::little : Order;
    store<order, T>(take(sizeof(T)), value);
  }

  void write_text(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max() || text.size() > remaining() ||
        remaining() - text.size() < sizeof(std::uint32_t)) {
      throw overflow();
    }
    write<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
    write_bytes(text.data(), text.size());
  }

  void write_ipv4(net::ipv4 address) { write<std::uint32_t>(address.value()); }
  void write_ethernet(const net::ethernet& address) { write_bytes(address.data(), address.size()); }

  void write_bytes(const void* data, std::size_t count) {
    auto* out = take(count);
    if (count != 0) std::memcpy(out, data, count);
  }

  template <class T>
  place_holder<Order, T> reserve() {
    return place_holder<Order, T>(take(sizeof(T)));
  }

  // The next count bytes as a stream of their own; this stream moves past them.
  basic_output_stream sub_stream(std::size_t count) { return basic_output_stream(take(count), count); }

  std::size_t written() const { return static_cast<std::size_t>(position_ - begin_); }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - position_); }
  std::span<const std::uint8_t> data() const { return {begin_, written()}; }

  // Drops what was written after the first `size` bytes.
  void truncate(std::size_t size) {
    if (size <= written()) position_ = begin_ + size;
  }

 private:
  std::uint8_t* take(std::size_t count) {
    if (count > remaining()) throw overflow();
    auto* out = position_;
    position_ += count;
    return out;
  }

  std::uint8_t* begin_ = nullptr;
  std::uint8_t* position_ = nullptr;
  std::uint8_t* end_ = nullptr;
};

namespace packet {
using output_stream = basic_output_stream<std::endian::big>;
template <class T>
using place_holder = io::place_holder<std::endian::big, T>;
}  // namespace packet

namespace little_endian {
using output_stream = basic_output_stream<std::endian::little>;
}  // namespace little_endian

}  // namespace io
