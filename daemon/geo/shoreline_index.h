#pragma once
// The shoreline's vertices in a packed tree of boxes, built when the
// database opens. A run is up to 32 consecutive vertices of one shoreline
// piece, read in place from the mapped data file; the runs lie along a
// Hilbert curve through their centres, and a leaf is the box of one run or of
// neighbouring short ones. Each inner node is the box of up to 16 nodes of
// the level below, so that a node's children are the next level's entries
// fanout * i onwards and no node needs pointers. Memory: about 1.2 bytes a
// vertex at full resolution (14 MB for 12 million vertices).
//
// A query answers what a scan of every vertex would: whether one lies at a
// great-circle distance of less than the limit, measured as the scan
// measures it (sphere::distance_km). Boxes outside the search rectangle, or
// on the lowest levels farther than the limit, are passed over; vertices in
// the rectangle are first judged by the haversine in series, which needs no
// trigonometry per vertex; one within a hair of the limit is measured as
// the scan does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/geo/geo_point.h"
#include "daemon/geo/shoreline_distance.h"

namespace kvnd::geo {

struct shoreline_index_box_t {
  std::int32_t min_lon, min_lat, max_lon, max_lat;
};

class shoreline_index {
 public:
  static constexpr std::size_t leaf_size = 32;
  // Short runs share a leaf while its box spans at most this, millionths of
  // a degree.
  static constexpr std::int64_t leaf_span = 200000;
  static constexpr std::size_t fanout = 16;

  // count vertices of 8 bytes each (longitude, latitude: signed 32-bit
  // little-endian millionths of a degree) at offset in the data.
  struct piece {
    std::uint32_t offset;
    std::uint32_t count;
  };

  shoreline_index() = default;
  // data (the mapped data file) must outlive the index.
  shoreline_index(const std::uint8_t* data, const std::vector<piece>& pieces);

  // Whether some vertex lies less than km from position.
  bool any_nearer(const geo_point& position, double km) const;

  std::size_t vertices() const { return vertices_; }
  // What the index holds beside the mapped data.
  std::size_t memory_bytes() const;

 private:
  using box = shoreline_index_box_t;
  struct query;

  static query make_query(const geo_point& position, double km);
  // Whether the box meets the search rectangle; whether its nearest point
  // may lie within the limit (tested on the lowest levels only, where it
  // pays).
  static bool in_rectangle(const query& q, const box& b);
  static bool within_limit(const query& q, const box& b);
  static constexpr std::size_t bounded_levels = 1;
  bool nearer_in_children(const query& q, std::size_t level, std::size_t first, std::size_t end) const;
  bool nearer_in_leaf(const query& q, std::size_t leaf) const;
  static bool nearer_in_run(const query& q, const std::uint8_t* at, std::size_t count);
  bool nearer_in_piece(const query& q, const piece& p) const;

  const std::uint8_t* data_ = nullptr;
  std::size_t vertices_ = 0;
  // levels_[0] holds the leaves' boxes, the last level the root's children.
  std::vector<std::vector<box>> levels_;
  // A leaf's runs are run_offset_[leaf_first_run_[leaf]] onwards, up to the
  // next leaf's first; a run is run_count_ vertices from its offset.
  std::vector<std::uint32_t> leaf_first_run_;
  std::vector<std::uint32_t> run_offset_;
  std::vector<std::uint8_t> run_count_;
  // Pieces with a vertex outside -180..180 degrees of longitude or -90..90 of
  // latitude (a damaged file): scanned whole by every query.
  std::vector<piece> irregular_;
};

}  // namespace kvnd::geo
