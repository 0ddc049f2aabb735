// tarv-demo-database DIR: writes the service database of the demo voyage
// into DIR, as the configuration editor would upload it: the service area
// table, each area's service bounds and modem configuration, and the
// coordinated areas. tarv-demo-database --route prints the voyage's way
// (demo_route.h): from the Western Approaches it starts in "Atlantic West",
// changes to its "Western Channel" bound at 5 W, crosses into "Europe East"
// at 2 W, passes coordinated area 7 in mid-Channel south of the Isle of
// Wight, and ends off the Hook of Holland within the shoreline limit before
// it turns back. West of 3.5 W a second satellite, "Atlantic Backup", covers
// the same waters: the beam the unit turns to while the antenna is blocked.

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "demo_route.h"
#include "geo/coordinated_area_file.h"
#include "geo/service_bound_file.h"
#include "io/replace_file.h"
#include "version/program_version.h"

namespace {

constexpr std::int32_t deg = 1000000;

kvnd::geo::vertex_list box(double west, double south, double east, double north) {
  auto m = [](double degrees) { return static_cast<std::int32_t>(degrees * deg); };
  return {{m(west), m(south)}, {m(east), m(south)}, {m(east), m(north)}, {m(west), m(north)}};
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  io::replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const char usage[] =
    "usage: tarv-demo-database DIR | --route\n"
    "Writes the service database of the demo voyage into DIR: the service area\n"
    "table, each area's service bounds and modem configuration, and the\n"
    "coordinated areas. --route prints the voyage's way instead, out and back,\n"
    "as the simulators' --route takes it.\n"
    "--help prints this text, --version the program's version.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--route") {
    std::printf("%s\n", tarv::demo::route_text().c_str());
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("tarv-demo-database %s\n", tarv::program_version);
    return 0;
  }
  if (argc != 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  try {
    io::replace_file(dir + "service-areas",
                     "#sam2\n"
                     "1,0,1450000000,2000000,-30000000,0,1,\"Atlantic West\",\"\",2\n"
                     "2,0,1452000000,2000000,9000000,0,2,\"Europe East\",\"\",2\n"
                     "3,0,1454000000,2000000,16000000,0,1,\"Mediterranean\",\"\",2\n"
                     "4,0,1456000000,2000000,-15500000,0,2,\"Atlantic Backup\",\"\",2\n");
    // Two bounds in the west: the open Atlantic, and the western Channel
    // with a transmit parameter table of its own.
    write(dir + "service-bounds-1",
          kvnd::geo::write_service_bound_file(
              {{1, "Atlantic", box(-40, 35, -5, 60), {}},
               {2, "Western Channel", box(-5.5, 35, -2, 60), {{2048, {1, 2, 3, 4}}, {4096, {1, 2, 5, 4}}}}}));
    write(dir + "service-bounds-2",
          kvnd::geo::write_service_bound_file({{1, "Channel and North Sea", box(-2.5, 40, 30, 62), {}}}));
    write(dir + "service-bounds-3", kvnd::geo::write_service_bound_file({{1, "Mediterranean", box(-6, 30, 36, 46), {}}}));
    write(dir + "service-bounds-4", kvnd::geo::write_service_bound_file({{1, "Western Approaches", box(-12, 45, -3.5, 55), {}}}));
    for (int area = 1; area <= 4; ++area) {
      io::replace_file(dir + "modem-config-" + std::to_string(area),
                       "#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n"
                       "#ModemType:1\nRX_FREQ#0=" + std::to_string(1450 + 2 * area) + "000000\nSK_NETWORK_ID#0=1\n"
                       "#ModemType:0\nRX_FREQ#0=" + std::to_string(1450 + 2 * area) + "000000\n");
    }
    kvnd::geo::coordinated_area_file areas;
    // Mid-Channel, between the Isle of Wight and the Cotentin: open water.
    areas.areas = {{7, 0, 0, 0, box(-1.3, 49.9, -0.2, 50.45)}};
    write(dir + "coordinated-areas", kvnd::geo::write_coordinated_area_file(areas));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-demo-database: %s\n", failure.what());
    return 1;
  }
  return 0;
}
