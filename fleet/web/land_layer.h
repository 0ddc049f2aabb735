#pragma once
// The land of the shipped coastline as filled polygons, for the web page's
// map. The coastline comes as segments clipped to 10-degree cells (a cell's
// share of a continent's shore is an open piece from one edge of the cell
// to another, an island or a lake within a cell a closed ring). Land lies
// on the left of every segment: land polygons run anticlockwise, lakes
// clockwise. Each cell's pieces are joined along the cell's edges into
// rings of land; a cell that no piece enters is all land or all sea, as the
// neighbour it shares an edge with says.
//
// The rings together are one even-odd area: a lake's ring inside the land
// is a hole, an island's ring in the sea is land.

#include <utility>
#include <vector>

namespace fleet::web {

using lon_lat = std::pair<double, double>;  // degrees
using ring = std::vector<lon_lat>;          // closed: the last point is the first

// The coastline's segments as tarv-replay reads them.
std::vector<ring> land_rings(const std::vector<std::vector<lon_lat>>& segments);

// Whether the point is on land by the even-odd rule over the rings.
bool on_land(const std::vector<ring>& rings, double longitude, double latitude);

}  // namespace fleet::web
