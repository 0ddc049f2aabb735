#include "daemon/upload/item_stage.h"

#include <algorithm>

namespace kvnd {

const item_stage* staged_set::accepted_before(std::size_t at, std::string_view name) const {
  for (std::size_t i = std::min(at, entries_.size()); i-- > 0;) {
    if (entries_[i].accepted && entries_[i].name == name) return entries_[i].stage.get();
  }
  return nullptr;
}

bool staged_set::accepts(std::string_view name) const { return accepted_before(entries_.size(), name) != nullptr; }

}  // namespace kvnd
