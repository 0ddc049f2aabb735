#include "daemon/upload/item_registry.h"

#include <algorithm>
#include <utility>

namespace kvnd {

namespace {
auto same_as(const std::string& pattern, item_callback callback, void* context) {
  return [&pattern, callback, context](const item_registry::entry& e) {
    return e.pattern == pattern && e.callback == callback && e.context == context;
  };
}
}  // namespace

bool name_matches(std::string_view name, std::string_view pattern) {
  std::size_t at = 0;
  while (at < name.size() && at < pattern.size() && name[at] == pattern[at]) ++at;
  // For "modem-config-3" and "modem-config-*" the scan stops at 13, on the "*", and matches.
  // "flash2" uses up "flash" at 5, but its size is 6, so it fails.
  if (at < pattern.size()) return pattern[at] == '*' || pattern[at] == '?';
  return at == name.size();
}

bool item_registry::add(std::string pattern, item_callback callback, void* context, stage_factory stage) {
  if (std::any_of(entries_.begin(), entries_.end(), same_as(pattern, callback, context))) return false;
  entries_.push_back({std::move(pattern), callback, context, stage});
  return true;
}

bool item_registry::remove(const std::string& pattern, item_callback callback, void* context) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), same_as(pattern, callback, context));
  if (found == entries_.end()) return false;
  entries_.erase(found);
  return true;
}

const item_registry::entry* item_registry::find(std::string_view name) const {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return name_matches(name, e.pattern); });
  // The pointer refers into the vector, so a later add or remove can invalidate it.
  return found == entries_.end() ? nullptr : &*found;
}

}  // namespace kvnd
