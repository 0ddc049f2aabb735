// tarv-bench-configuration DIR AREAS VERTICES: a service database for the
// benchmarks of a large configuration, written into DIR as the editor would
// upload it: AREAS service areas (Ku band, every one usable by an MDX50),
// each with one service bound of VERTICES vertices, a jagged ring about
// ring around the demo's waters (bench/beam_ring.h); its modem configuration
// with a chunk for each model; and the demo's coordinated area. Rings differ
// from area to area.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/beam_ring.h"
#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"
#include "common/io/replace_file.h"

namespace {

constexpr std::int32_t deg = 1000000;

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  io::replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: tarv-bench-configuration DIR AREAS VERTICES\n", stderr);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const long areas = std::strtol(argv[2], nullptr, 10);
  const long vertices = std::strtol(argv[3], nullptr, 10);
  if (areas < 1 || vertices < 3) {
    std::fputs("tarv-bench-configuration: at least 1 area and 3 vertices\n", stderr);
    return 2;
  }
  try {
    std::mt19937 random(20260104);
    std::string table = "#sam2\n";
    for (long area = 1; area <= areas; ++area) {
      const std::string id = std::to_string(area);
      table += id + ",0," + std::to_string(1450000000 + 1000 * area) + ",2000000," +
               std::to_string(-30000000 + 10000 * (area % 4000)) + ",0," + std::to_string(1 + area % 2) + ",\"Beam " +
               id + "\",\"\",2\n";
      write(dir + "service-bounds-" + id,
            kvnd::geo::write_service_bound_file(
                {{1, "Bound " + id, tarv::bench::beam_ring(static_cast<int>(vertices), random), {}}}));
      io::replace_file(dir + "modem-config-" + id,
                       "#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n"
                       "#ModemType:1\nRX_FREQ#0=1450000000\nSK_NETWORK_ID#0=1\n"
                       "#ModemType:0\nRX_FREQ#0=1450000000\n"
                       "#ModemType:2\nRX_FREQ#0=1450000000\n");
    }
    io::replace_file(dir + "service-areas", table);
    kvnd::geo::coordinated_area_file coordinated;
    coordinated.areas = {
        {7, 0, 0, 0, {{1 * deg, 49 * deg}, {2 * deg, 49 * deg}, {2 * deg, 50500000}, {1 * deg, 50500000}}}};
    write(dir + "coordinated-areas", kvnd::geo::write_coordinated_area_file(coordinated));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarv-bench-configuration: %s\n", failure.what());
    return 1;
  }
  return 0;
}
