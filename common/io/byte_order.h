/*
 * Turns scalars into bytes and back by shifting, so the result does not depend on the host's own
 * order. The public store and load map a value to the unsigned integer of its size, and the detail
 * functions move that integer byte by byte. Callers must provide sizeof(T) bytes, as nothing here
 * checks bounds.
 */
#pragma once
// Loading and storing integers in a chosen byte order, independent of the host.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace io {

// The values a stream reads and writes by size: integers, bool and double.
template <class T>
concept scalar = std::integral<T> || std::same_as<T, double>;

namespace detail {

template <class T>
using bits_of =
    std::conditional_t<sizeof(T) == 1, std::uint8_t,
                       std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

template <std::endian Order, class U>
void store_bits(std::uint8_t* out, U bits) {
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    // Big-endian 0x1234 in 16 bits: i = 0 shifts by 8 and stores 0x12, i = 1 shifts by 0 and
    // stores 0x34.
    const std::size_t shift = Order == std::endian::big ? 8 * (sizeof(U) - 1 - i) : 8 * i;
    out[i] = static_cast<std::uint8_t>(bits >> shift);
  }
}

template <std::endian Order, class U>
U load_bits(const std::uint8_t* in) {
  U bits = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    const std::size_t shift = Order == std::endian::big ? 8 * (sizeof(U) - 1 - i) : 8 * i;
    // Widened to U before the shift, or the high bytes of a 64-bit value would be shifted beyond
    // an int.
    bits |= static_cast<U>(static_cast<U>(in[i]) << shift);
  }
  return bits;
}

}  // namespace detail

template <std::endian Order, scalar T>
void store(std::uint8_t* out, T value) {
  if constexpr (std::same_as<T, bool>) {
    out[0] = value ? 1 : 0;
  } else {
    detail::store_bits<Order>(out, std::bit_cast<detail::bits_of<T>>(value));
  }
}

template <std::endian Order, scalar T>
T load(const std::uint8_t* in) {
  if constexpr (std::same_as<T, bool>) {
    // Any non-zero byte counts as true; bit_cast is avoided because a bool has no valid value for
    // bytes other than 0 and 1.
    return in[0] != 0;
  } else {
    return std::bit_cast<T>(detail::load_bits<Order, detail::bits_of<T>>(in));
  }
}

}  // namespace io
