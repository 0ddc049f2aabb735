#pragma once
// The units found: one entry per hardware address, in order of first reply.
// Entries stay until the tool ends.

#include <cstddef>
#include <vector>

#include "setip/core/datagrams.h"

namespace setip {

class unit_list {
 public:
  struct change {
    std::size_t row;
    bool added;
  };

  // Appends the unit, or updates its address and version when it is
  // already listed.
  change update(const unit_reply& reply);

  const std::vector<unit_reply>& entries() const { return entries_; }
  // The unit with this hardware address, or nullptr.
  const unit_reply* find(const net::ethernet& hardware) const;

 private:
  std::vector<unit_reply> entries_;
};

}  // namespace setip
