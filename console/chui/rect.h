#pragma once
// Cell geometry: points, rectangles (right and bottom exclusive) and regions
// made of disjoint rectangles, as the clipping of windows needs them.

#include <algorithm>
#include <vector>

namespace chui {

struct point {
  int x = 0;
  int y = 0;
  friend bool operator==(const point&, const point&) = default;
};

struct rect {
  int left = 0;
  int top = 0;
  int right = 0;   // first column outside
  int bottom = 0;  // first row outside

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  rect intersect(const rect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }
  friend bool operator==(const rect&, const rect&) = default;
};

// A rectangle of the given size at (x, y).
inline rect rect_at(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

using region = std::vector<rect>;

// The parts of `from` outside `cut`: up to four rectangles, the parts above,
// left of, right of and below the overlap.
void subtract(const rect& from, const rect& cut, region& out);
region subtract(const region& from, const rect& cut);
region intersect(const region& from, const rect& with);
bool contains(const region& area, point p);

}  // namespace chui
