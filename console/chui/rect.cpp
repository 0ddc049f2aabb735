#include "console/chui/rect.h"

namespace chui {

void subtract(const rect& from, const rect& cut, region& out) {
  const rect overlap = from.intersect(cut);
  if (overlap.empty()) {
    if (!from.empty()) out.push_back(from);
    return;
  }
  // Cutting {2, 3, 5, 6} from {0, 0, 10, 10} gives {0, 0, 10, 3}, {0, 3, 2, 6}, {5, 3, 10, 6} and
  // {0, 6, 10, 10}. A cut flush with an edge makes an empty part, skipped below.
  const rect parts[] = {
      {from.left, from.top, from.right, overlap.top},
      {from.left, overlap.top, overlap.left, overlap.bottom},
      {overlap.right, overlap.top, from.right, overlap.bottom},
      {from.left, overlap.bottom, from.right, from.bottom},
  };
  for (const rect& part : parts) {
    if (!part.empty()) out.push_back(part);
  }
}

region subtract(const region& from, const rect& cut) {
  region out;
  for (const rect& r : from) subtract(r, cut, out);
  return out;
}

region intersect(const region& from, const rect& with) {
  region out;
  for (const rect& r : from) {
    const rect part = r.intersect(with);
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

bool contains(const region& area, point p) {
  return std::any_of(area.begin(), area.end(), [&](const rect& r) { return r.contains(p); });
}

}  // namespace chui
