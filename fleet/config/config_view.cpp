/*
 * Writes the areas and their bounds into one text, each sorted by number, and returns its SHA-256.
 */
#include "fleet/config/config_view.h"

#include <algorithm>

#include "fleet/config/digest.h"

namespace fleet {

std::string view_digest(const config_view& view) {
  std::vector<protocol::area_record> areas = view.areas;
  std::sort(areas.begin(), areas.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  std::string text;
  const auto field = [&](const auto& v) {
    text += std::to_string(v);
    text += '\x1F';
  };
  // The length in front marks where the string ends even if it holds a separator itself: "ab" goes
  // in as "2:ab".
  const auto words = [&](const std::string& s) {
    text += std::to_string(s.size()) + ":" + s;
    text += '\x1F';
  };
  for (const auto& a : areas) {
    field(a.id);
    field(a.frequency);
    field(a.bandwidth);
    field(a.orbital_position);
    field(a.polarization);
    words(a.description);
    words(a.options);
    field(a.frequency_band);
    // An area with no entry in the map gives the same text as one with an empty list.
    const auto it = view.bounds.find(a.id);
    std::vector<protocol::bound_name> bounds =
        it != view.bounds.end() ? it->second : std::vector<protocol::bound_name>{};
    std::sort(bounds.begin(), bounds.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    for (const auto& b : bounds) {
      field(b.id);
      words(b.name);
    }
    text += '\x1E';
  }
  return sha256_hex(text);
}

}  // namespace fleet
