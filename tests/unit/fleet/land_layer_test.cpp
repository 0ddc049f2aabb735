// The coastline's land as filled rings: pieces joined along their cells'
// edges, cells without a shore filled from their neighbours, lakes left out.

#include "fleet/web/land_layer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/geo/coastline.h"

namespace {

using fleet::web::land_rings;
using fleet::web::lon_lat;
using fleet::web::on_land;

// Checks that pieces of shore cut at the 10-degree lines become closed rings of land, by asking
// on_land() about points in and around them. Points are longitude first, then latitude. The
// direction of a shore carries meaning: anticlockwise encloses land, clockwise encloses water. The
// inputs go from a small island to a made-up continent with a lake, and then to the real
// coastline.
TEST(land_layer, an_island_cut_into_four_cells_is_joined_whole) {
  // The square 5..15 by 5..15, anticlockwise, as the coastline cuts it at
  // the 10-degree lines.
  const std::vector<std::vector<lon_lat>> pieces = {
      {{5, 10}, {5, 5}, {10, 5}},
      {{10, 5}, {15, 5}, {15, 10}},
      {{15, 10}, {15, 15}, {10, 15}},
      {{10, 15}, {5, 15}, {5, 10}},
  };
  // To close the first piece the ring has to follow the cell's edges from (10, 5) through the
  // corner (10, 10) to (5, 10).
  const auto rings = land_rings(pieces);
  // The point (9.9, 9.9) shows whether the corner was included: a straight line from (10, 5) to
  // (5, 10) would leave it outside.
  for (const lon_lat& inside : {lon_lat{6, 6}, lon_lat{14, 6}, lon_lat{14, 14}, lon_lat{6, 14}, lon_lat{9.9, 9.9}}) {
    EXPECT_TRUE(on_land(rings, inside.first, inside.second)) << inside.first << " " << inside.second;
  }
  for (const lon_lat& outside : {lon_lat{4, 6}, lon_lat{16, 14}, lon_lat{10, 16}, lon_lat{25, 25}, lon_lat{-5, -5}}) {
    EXPECT_FALSE(on_land(rings, outside.first, outside.second)) << outside.first << " " << outside.second;
  }
}

TEST(land_layer, a_continent_fills_the_cells_its_shore_does_not_enter) {
  // The square -25..25 by -25..25, anticlockwise, cut where it crosses
  // the 10-degree lines; the cells inside it have no shore at all.
  std::vector<lon_lat> perimeter;
  // Each loop stops before its last corner, which the next loop adds, so none of the 40 points is
  // repeated.
  for (double x = -25; x < 25; x += 5) perimeter.push_back({x, -25});
  for (double y = -25; y < 25; y += 5) perimeter.push_back({25, y});
  for (double x = 25; x > -25; x -= 5) perimeter.push_back({x, 25});
  for (double y = 25; y > -25; y -= 5) perimeter.push_back({-25, y});
  const auto crossing = [](const lon_lat& p) {
    const bool side = p.first == 25 || p.first == -25;
    // Every coordinate is a multiple of 5 and exact in a double, so comparing with zero is
    // reliable. The corners at 25 leave 5 and are not crossings.
    return std::fmod(side ? p.second : p.first, 10.0) == 0;
  };
  // Starting at a crossing keeps the first piece from beginning in the middle of a cell.
  std::size_t first = 0;
  while (!crossing(perimeter[first])) ++first;
  std::vector<std::vector<lon_lat>> pieces(1);
  // Runs one step past the last point, back to the start, so that the final piece gets its end.
  for (std::size_t i = 0; i <= perimeter.size(); ++i) {
    const lon_lat& p = perimeter[(first + i) % perimeter.size()];
    pieces.back().push_back(p);
    // A crossing ends one piece and begins the next. The first and last steps are left out because
    // they would leave a piece of a single point.
    if (i != 0 && crossing(p) && i != perimeter.size()) pieces.push_back({p});
  }
  // A lake, clockwise, inside one of the inner cells.
  pieces.push_back({{2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}});
  const auto rings = land_rings(pieces);
  for (const lon_lat& inside :
       {lon_lat{-15, -15}, lon_lat{0.5, 0.5}, lon_lat{15, 1}, lon_lat{-24, 24}, lon_lat{24, -24}}) {
    EXPECT_TRUE(on_land(rings, inside.first, inside.second)) << inside.first << " " << inside.second;
  }
  for (const lon_lat& outside :
       {lon_lat{5, 5}, lon_lat{-26, 0}, lon_lat{0, 26}, lon_lat{100, 50}, lon_lat{-170, -60}}) {
    EXPECT_FALSE(on_land(rings, outside.first, outside.second)) << outside.first << " " << outside.second;
  }
}

TEST(land_layer, the_shipped_coastline_is_land_where_the_world_has_it) {
  // Antarctica is a special case in this data: its shore runs round the pole, from one side of the
  // map to the other, and does not close on itself in longitude and latitude.
  const auto rings = land_rings(kvnd::geo::read_coastline(TARV_COASTLINE));
  struct place {
    const char* name;
    double lon, lat;
    bool land;
  };
  for (const place& p :
       {place{"the Congo", 20, 0, true}, place{"the Sahara", 10, 25, true}, place{"Siberia", 100, 62, true},
        place{"Kansas", -100, 38, true}, place{"Amazonia", -60, -8, true}, place{"Australia", 135, -25, true},
        place{"Antarctica", 0, -85, true}, place{"Greenland", -40, 75, true}, place{"Ireland", -8, 53, true},
        place{"the North Atlantic", -30, 30, false}, place{"the Pacific", -150, 0, false},
        place{"the Indian Ocean", 80, -20, false}, place{"the Gulf of Guinea", 0, 0, false},
        place{"the Southern Ocean", -170, -60, false}, place{"the Arctic", 0, 85, false},
        place{"the Celtic Sea", -8, 49.7, false}, place{"Lake Baikal", 108.2, 53.3, false},
        place{"the Caspian", 51, 41, false}}) {
    EXPECT_EQ(on_land(rings, p.lon, p.lat), p.land) << p.name;
  }
}

}  // namespace
