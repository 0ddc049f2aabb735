// tarvd as a sandboxed unit with a service database in its configuration
// directory and the world shoreline database: the table and position
// commands byte for byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"
#include "common/mcmd/catalogue.h"
#include "tests/support/bytes.h"
#include "tests/support/dispatch.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace tarv::testing;

// Coordinates are whole millionths of a degree: -30 * deg is -30000000, the longitude written in
// the table below. 180 degrees is 180000000, well inside 32 bits.
constexpr std::int32_t deg = 1000000;

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Four corners counterclockwise from the south-west, the first not repeated at the end. half is
// half a side: around 30 W 40 N with one degree it spans 31 W to 29 W and 39 N to 41 N.
kvnd::geo::vertex_list square(std::int32_t lon, std::int32_t lat, std::int32_t half) {
  return {{lon - half, lat - half}, {lon + half, lat - half}, {lon + half, lat + half}, {lon - half, lat + half}};
}

unit_options configured_unit() {
  kvnd::geo::coordinated_area_file areas;
  areas.areas = {{21, 0, 0, 0, square(-30 * deg, 40 * deg, deg)}};
  unit_options options;
  options.files = {
      {"db/service-areas",
       "#sam2\n"
       "4,0,1450000000,2000000,-30000000,0,1,\"Atlantic\",\"rfselect=2\",2\n"
       "8,0,1200000000,1000000,90000000,0,2,\"Indian\",\"\",2\n"},
      {"db/service-bounds-4", as_text(kvnd::geo::write_service_bound_file({{1, "all", square(0, 0, 80 * deg), {}}}))},
      {"db/coordinated-areas", as_text(kvnd::geo::write_coordinated_area_file(areas))}};
  return options;
}

// Longitude comes first, then latitude, then the distance. The casts keep the two's complement
// bits, so -1 * deg goes out as FF F0 BD C0.
bytes position(std::int32_t lon, std::int32_t lat, std::uint32_t km) {
  return be32(static_cast<std::uint32_t>(lon)) + be32(static_cast<std::uint32_t>(lat)) + be32(km);
}

TEST(geography_unit, loads_its_service_database_and_answers_by_position) {
  unit u(configured_unit());
  // Area 4 as the unit must send it: the fields of its table row as big-endian words, each string
  // after its length, 8 for Atlantic and 10 for rfselect=2.
  const bytes atlantic = be32(4) + be32(0) + be32(1450000000) + be32(2000000) +
                         be32(static_cast<std::uint32_t>(-30000000)) + be32(0) + be32(1) + be32(8) + text("Atlantic") +
                         be32(10) + text("rfselect=2") + be32(2);
  EXPECT_EQ(to_hex(u.call(code::read_service_area, be32(4))), to_hex(hex("00") + be32(1) + atlantic));
  // Asks for one area from the start; the answer says that there are 2 and carries 1.
  const bytes listed = u.call(code::list_service_areas, be32(0) + be32(1));
  EXPECT_EQ(to_hex(listed), to_hex(hex("00") + be32(2) + be32(1) + atlantic));

  struct position_case {
    const char* name;
    bytes request;
    bytes result;
  };
  // The first result word is about coordinated areas and the second about the shoreline, with 2
  // for a hit. The shoreline cases come in pairs on both sides of the limit: a hit at 40 km but
  // none at 38, a hit at 59 but none at 58.
  const position_case cases[] = {
      {"english_channel_within_40_km", position(-1 * deg, 50 * deg, 40), be32(0) + be32(2)},
      {"english_channel_not_within_38_km", position(-1 * deg, 50 * deg, 38), be32(0) + be32(0)},
      {"antimeridian_within_59_km", position(-179900000, -17500000, 59), be32(0) + be32(2)},
      {"antimeridian_not_within_58_km", position(-179900000, -17500000, 58), be32(0) + be32(0)},
      {"inside_the_coordinated_area", position(-30 * deg, 40 * deg, 0), be32(2) + be32(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_hex(u.call(code::test_position, c.request)), to_hex(c.result));
  }
  // No other event may stand beside the start, so each configured file was read without an error.
  EXPECT_THAT(u.event_texts(), testing::ElementsAre("Started."));
}

// A service area file that fails while the managers load is reported as an
// event although the event log opens only later: the unit starts with it.
TEST(geography_unit, a_service_area_file_that_fails_at_boot_is_reported_and_the_unit_starts) {
  unit_options options;
  // The header is in capitals, unlike the #sam2 of the table that loads, and no rows follow.
  options.files = {{"db/service-areas", "#SAM2\n"}};
  unit u(options);
  // ElementsAre also checks the order: the load error stands before the start event.
  EXPECT_THAT(u.event_texts(),
              testing::ElementsAre(testing::HasSubstr("error while loading service area table"), "Started."));
}

}  // namespace
