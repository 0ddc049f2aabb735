/*
 * Turns clipped coastline segments into closed rings of land and tests points against such rings.
 * land_rings() sorts each segment into a cell of 10 by 10 degrees, join_pieces() links the open
 * ones of a cell along its edges, and the edges no piece touches then tell neighbouring cells
 * whether they are land or sea. Edges are numbered 0 to 3 for south, east, north and west;
 * along_edge(), corner(), walk_edges() and the step tables in land_rings() must all keep to that
 * numbering.
 */
#include "fleet/web/land_layer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <queue>
#include <set>

namespace fleet::web {

namespace {

constexpr double cell_size = 10;
constexpr double perimeter = 4 * cell_size;
// In degrees: how far a point may lie from an edge and still count as on it, and how far apart a
// segment's two ends may be in each coordinate and still close it.
constexpr double near = 1e-6;

struct cell_key {
  int column, row;  // west edge / 10 + 18, south edge / 10 + 9
  friend auto operator<=>(const cell_key&, const cell_key&) = default;
};
// West edges run from -180 to 170 and south edges from -90 to 80, so west 170 gives column 35 and
// south 80 gives row 17.
constexpr int columns = 36, rows = 18;

struct cell {
  double west = 0, south = 0;
  std::vector<ring> pieces;  // open, both ends on the cell's edges
  std::vector<ring> closed;
};

cell_key key_of(double west, double south) {
  return {static_cast<int>(std::lround(west / cell_size)) + columns / 2,
          static_cast<int>(std::lround(south / cell_size)) + rows / 2};
}

// The cell a piece lies in, by the middle of its extent.
cell_key cell_of(const ring& piece) {
  double west = 180, east = -180, south = 90, north = -90;
  for (const auto& [lon, lat] : piece) {
    west = std::min(west, lon);
    east = std::max(east, lon);
    south = std::min(south, lat);
    north = std::max(north, lat);
  }
  // The middle decides because a piece's ends lie on edges that two cells share. A piece from 11
  // to 17 degrees east has its middle at 14 and gets west edge 10. The clamp keeps a middle at
  // exactly 180 or 90 in the last column or row.
  const double lon = std::clamp(std::floor((west + east) / 2 / cell_size) * cell_size, -180.0, 170.0);
  const double lat = std::clamp(std::floor((south + north) / 2 / cell_size) * cell_size, -90.0, 80.0);
  return key_of(lon, lat);
}

// Where a point on the cell's edge lies along its edges, anticlockwise from
// the south-west corner: south edge 0-10, east 10-20, north 20-30, west
// 30-40. Nothing for a point off the edges.
std::optional<double> along_edge(const cell& c, const lon_lat& p) {
  const double east = c.west + cell_size, north = c.south + cell_size;
  const auto [lon, lat] = p;
  // Each test leaves out the corner where its edge ends, so a corner belongs to the edge that
  // begins there: the south-east corner gives 10 by the east edge's test.
  if (std::fabs(lat - c.south) < near && lon < east - near) return lon - c.west;
  if (std::fabs(lon - east) < near && lat < north - near) return cell_size + (lat - c.south);
  if (std::fabs(lat - north) < near && lon > c.west + near) return 2 * cell_size + (east - lon);
  if (std::fabs(lon - c.west) < near && lat > c.south + near) return 3 * cell_size + (north - lat);
  return std::nullopt;
}

lon_lat corner(const cell& c, int n) {
  switch (n % 4) {
    case 0:
      return {c.west, c.south};
    case 1:
      return {c.west + cell_size, c.south};
    case 2:
      return {c.west + cell_size, c.south + cell_size};
    default:
      return {c.west, c.south + cell_size};
  }
}

// The corners passed going anticlockwise from `from` to `to` along the edges.
void walk_edges(const cell& c, double from, double to, ring& out, std::set<int>& edges_walked) {
  double distance = to - from;
  // The way may lead past the south-west corner, where the measure starts again: from 35 to 5 is
  // -30, hence 10.
  if (distance < 0) distance += perimeter;
  int edge = static_cast<int>(std::floor(from / cell_size)) % 4;
  double at = from;
  // From 5 to 25: the south edge ends at 10 and leaves 15, so the south-east corner is added. The
  // east edge leaves 5, so the north-east corner is added and edge 1 counts as walked. The north
  // edge would leave -5, which ends the walk.
  while (true) {
    const double edge_end = (std::floor(at / cell_size) + 1) * cell_size;
    const double left = distance - (edge_end - at);
    if (left < 0) break;
    // The whole edge was passed when the walk began at its start.
    if (std::fabs(at - edge * cell_size) < near || std::fabs(at - edge * cell_size - perimeter) < near) {
      edges_walked.insert(edge);
    }
    edge = (edge + 1) % 4;
    out.push_back(corner(c, edge));
    distance = left;
    at = std::fmod(edge_end, perimeter);
  }
}

struct joined_cell {
  std::vector<ring> rings;
  // For each edge that no piece touches: whether it is land.
  std::map<int, bool> free_edges;
};

joined_cell join_pieces(const cell& c) {
  joined_cell out;
  struct end_point {
    double at;
    std::size_t piece;
  };
  std::vector<double> starts, ends;
  std::vector<ring> pieces;
  for (const ring& p : c.pieces) {
    const auto s = along_edge(c, p.front());
    const auto e = along_edge(c, p.back());
    if (!s || !e) {
      // Not on the edges after all: drawn as a ring of its own.
      ring closed = p;
      closed.push_back(p.front());
      out.rings.push_back(std::move(closed));
      continue;
    }
    pieces.push_back(p);
    starts.push_back(*s);
    ends.push_back(*e);
  }
  // An edge where a piece starts or ends may be part land and part sea, so it cannot speak for the
  // whole neighbour.
  std::set<int> touched;
  for (const double t : starts) touched.insert(static_cast<int>(std::floor(t / cell_size)) % 4);
  for (const double t : ends) touched.insert(static_cast<int>(std::floor(t / cell_size)) % 4);
  std::set<int> walked;
  std::vector<bool> used(pieces.size(), false);
  for (std::size_t first = 0; first < pieces.size(); ++first) {
    if (used[first]) continue;
    ring r;
    std::size_t current = first;
    // With land on the left, the border of the land goes on anticlockwise along the cell's edges
    // from a piece's end to the next start. Each turn uses up a piece or comes back to the first,
    // which ends the ring.
    while (!used[current]) {
      used[current] = true;
      r.insert(r.end(), pieces[current].begin(), pieces[current].end());
      // The next piece that starts anticlockwise after this one ends.
      std::size_t next = current;
      double best = perimeter + 1;
      for (std::size_t j = 0; j < pieces.size(); ++j) {
        double d = starts[j] - ends[current];
        if (d < 0) d += perimeter;
        // The first piece stays a candidate though it is used, so that the ring can close; a lone
        // piece is joined to its own start.
        if (d < best && (!used[j] || j == first)) {
          best = d;
          next = j;
        }
      }
      walk_edges(c, ends[current], starts[next], r, walked);
      current = next;
    }
    r.push_back(r.front());
    out.rings.push_back(std::move(r));
  }
  for (int edge = 0; edge < 4; ++edge) {
    // A free edge is land if a walk passed it whole. With one piece that starts at 25 and ends at
    // 5, edge 1 is land and edge 3 is sea.
    if (!touched.contains(edge)) out.free_edges[edge] = walked.contains(edge);
  }
  return out;
}

}  // namespace

std::vector<ring> land_rings(const std::vector<std::vector<lon_lat>>& segments) {
  std::map<cell_key, cell> cells;
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      // Creates every cell of the grid, so that cells without segments have their corners set when
      // they are filled below.
      cell& c = cells[{column, row}];
      c.west = (column - columns / 2) * cell_size;
      c.south = (row - rows / 2) * cell_size;
    }
  }
  for (const auto& segment : segments) {
    if (segment.size() < 2) continue;
    const bool is_closed = std::fabs(segment.front().first - segment.back().first) < near &&
                           std::fabs(segment.front().second - segment.back().second) < near;
    cell& c = cells[cell_of(segment)];
    (is_closed ? c.closed : c.pieces).push_back(segment);
  }

  std::vector<ring> out;
  // Land or sea of the cells no piece enters, from their neighbours.
  std::map<cell_key, bool> whole;
  std::queue<std::pair<cell_key, bool>> known;
  static const int step_column[4] = {0, 1, 0, -1}, step_row[4] = {-1, 0, 1, 0};  // across south, east, north, west
  for (auto& [key, c] : cells) {
    if (c.pieces.empty()) continue;
    joined_cell j = join_pieces(c);
    for (auto& r : j.rings) out.push_back(std::move(r));
    for (const auto& [edge, land] : j.free_edges) {
      // Columns wrap at the 180th meridian: west of column 0 is (0 - 1 + 36) % 36 = 35. Rows do
      // not wrap, so steps beyond the poles are dropped.
      cell_key next{(key.column + step_column[edge] + columns) % columns, key.row + step_row[edge]};
      if (next.row >= 0 && next.row < rows) known.push({next, land});
    }
  }
  while (!known.empty()) {
    const auto [key, land] = known.front();
    known.pop();
    // A cell with pieces draws its own land and stops the spread. Any other cell keeps the first
    // answer it gets, which also lets the queue run empty.
    if (!cells[key].pieces.empty() || whole.contains(key)) continue;
    whole[key] = land;
    for (int edge = 0; edge < 4; ++edge) {
      cell_key next{(key.column + step_column[edge] + columns) % columns, key.row + step_row[edge]};
      if (next.row >= 0 && next.row < rows) known.push({next, land});
    }
  }
  for (auto& [key, c] : cells) {
    const auto w = whole.find(key);
    if (w != whole.end() && w->second) {
      ring box;
      // Runs to 4 because corner() takes n modulo 4, so the fifth point repeats the first and
      // closes the box.
      for (int n = 0; n <= 4; ++n) box.push_back(corner(c, n));
      out.push_back(std::move(box));
    }
    for (auto& r : c.closed) out.push_back(std::move(r));
  }
  return out;
}

bool on_land(const std::vector<ring>& rings, double longitude, double latitude) {
  bool inside = false;
  for (const ring& r : rings) {
    for (std::size_t i = 1; i < r.size(); ++i) {
      const auto [x1, y1] = r[i - 1];
      const auto [x2, y2] = r[i];
      // Counts the sides crossed by a line going east from the point. Comparing both ends with the
      // same strict test counts a shared vertex once and skips level sides, which would divide by
      // zero. Two land boxes side by side still work: from longitude 5, sides at 10, 10 and 20
      // make three crossings, so inside.
      if ((y1 > latitude) != (y2 > latitude) && longitude < x1 + (latitude - y1) * (x2 - x1) / (y2 - y1)) {
        inside = !inside;
      }
    }
  }
  return inside;
}

}  // namespace fleet::web
