#pragma once
// One flag per packet of a transfer: "sent" on a transmitter, "received" on
// a receiver. Finds the lowest clear flag quickly, since transmitters always
// send the lowest packet not yet sent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvnd::ferrycast {

class packet_flags {
 public:
  explicit packet_flags(std::uint32_t count = 0) : flags_(count, false) {}

  std::uint32_t count() const { return static_cast<std::uint32_t>(flags_.size()); }
  bool test(std::uint32_t packet) const { return flags_[packet]; }
  // Returns whether the flag was clear before.
  bool set(std::uint32_t packet);
  void clear(std::uint32_t packet);
  std::uint32_t set_count() const { return set_; }

  std::optional<std::uint32_t> lowest_clear();
  // The numbers of the clear flags, ascending, at most limit of them.
  std::vector<std::uint32_t> clear_ones(std::size_t limit) const;

 private:
  std::vector<bool> flags_;
  std::uint32_t set_ = 0;
  std::uint32_t lowest_ = 0;  // no clear flag below it
};

}  // namespace kvnd::ferrycast
