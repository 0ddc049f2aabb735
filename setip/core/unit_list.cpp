#include "setip/core/unit_list.h"

#include <algorithm>

namespace setip {

unit_list::change unit_list::update(const unit_reply& reply) {
  const auto same = [&](const unit_reply& entry) { return entry.hardware == reply.hardware; };
  const auto found = std::find_if(entries_.begin(), entries_.end(), same);
  if (found == entries_.end()) {
    entries_.push_back(reply);
    return {entries_.size() - 1, true};
  }
  *found = reply;
  return {static_cast<std::size_t>(found - entries_.begin()), false};
}

// The pointer leads into the vector and may dangle once update appends another unit.
const unit_reply* unit_list::find(const net::ethernet& hardware) const {
  for (const unit_reply& entry : entries_) {
    if (entry.hardware == hardware) return &entry;
  }
  return nullptr;
}

}  // namespace setip
