#pragma once
// The encoded argument of an open command. A name longer than the command
// can carry fails {Initialize, Size, length} rather than being cut.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/ferrycast/v2/wire.h"

namespace kvnd::ferrycast::v2::client {

class open_argument {
 public:
  explicit open_argument(const put_argument& argument);
  explicit open_argument(const get_argument& argument);

  std::span<const std::uint8_t> bytes() const { return {buffer_, size_}; }

 private:
  static void check_name(const std::string& name);

  // What is left of a datagram after the command protocol's frame head.
  std::uint8_t buffer_[max_datagram - 6];
  std::size_t size_ = 0;
};

}  // namespace kvnd::ferrycast::v2::client
