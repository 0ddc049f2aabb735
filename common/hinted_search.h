#pragma once
// A search of a vector sorted by key for callers that ask about many keys in
// ascending order, one after the other (the engine about its areas on every
// tick): the entry at the hint and the one after it are tried before a
// binary search, whose mispredicted branches cost more than the rest of such
// a question.

#include <algorithm>
#include <cstddef>

namespace kvnd {

// The position of the first entry whose key is not less than key, as
// std::lower_bound gives it; the hint is left there.
template <class Vector, class Key, class KeyOf>
auto hinted_lower_bound(Vector& entries, const Key& key, std::size_t& hint, KeyOf key_of) {
  const std::size_t size = entries.size();
  for (std::size_t at = hint; at < size && at <= hint + 1; ++at) {
    // at is the answer when its key is not less and the one before it is.
    if (!(key_of(entries[at]) < key) && (at == 0 || key_of(entries[at - 1]) < key)) {
      hint = at;
      return entries.begin() + static_cast<std::ptrdiff_t>(at);
    }
  }
  const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                      [&](const auto& entry, const Key& k) { return key_of(entry) < k; });
  hint = static_cast<std::size_t>(found - entries.begin());
  return found;
}

}  // namespace kvnd
