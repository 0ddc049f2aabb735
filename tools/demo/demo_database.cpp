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
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"
#include "common/io/replace_file.h"
#include "common/version/program_version.h"
#include "tools/demo/demo_route.h"

namespace {

constexpr std::int32_t deg = 1000000;

kvnd::geo::vertex_list box(double west, double south, double east, double north) {
  auto m = [](double degrees) { return static_cast<std::int32_t>(degrees * deg); };
  return {{m(west), m(south)}, {m(east), m(south)}, {m(east), m(north)}, {m(west), m(north)}};
}

// An area's modem pages as the configuration editor's modem dialog writes
// them: MDX30 (values in MHz and kbit/s, code rate and modulation by name)
// and MDX50 (Hz and bit/s, by table value), each with its own STDMA group
// and the network's management group, transmitting on the area's carrier
// (an L-band frequency, as the modem sees it) and receiving 300 MHz below.
std::string modem_pages(int area) {
  const std::string group = std::to_string(area);
  const std::string stdma = "239.1.0." + std::to_string(area);
  const std::string tx_mhz = std::to_string(1450 + 2 * (area - 1));
  const std::string rx_mhz = std::to_string(1150 + 2 * (area - 1));
  const std::string common = "STDMA_GROUP_ID#0 = " + group + "\nSTDMA_MCAST_IP#0 = " + stdma +
                             "\nSK_NETWORK_ID#0 = 1\nMCAST_SKM_MGMT_IP_ADDR#0 = 239.2.0.1\n";
  return "#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n"
         "#ModemType:1\n" +
         common + "SKHS_TX_FREQ#0 = " + tx_mhz +
         "000000\nSKHS_TX_DATA_RATE#0 = 2048000\nSKHS_TX_CODE_RATE#0 = 2\n"
         "SKHS_TX_MODULATION#0 = 1\nSKHS_RX_FREQ#0 = " +
         rx_mhz +
         "000000\nSKHS_RX_DATA_RATE#0 = 4096000\n"
         "SKHS_RX_CODE_RATE#0 = 1\nSKHS_RX_MODULATION#0 = 1\n"
         "#ModemType:0\n" +
         common + "SKHS_TX_FREQ#0 = " + tx_mhz +
         "\nSKHS_TX_DATA_RATE#0 = 2048\nSKHS_TX_CODE_RATE#0 = 3/4\n"
         "SKHS_TX_MODULATION#0 = QPSK\nSKHS_RX_FREQ#0 = " +
         rx_mhz +
         "\nSKHS_RX_DATA_RATE#0 = 4096\n"
         "SKHS_RX_CODE_RATE#0 = 1/2\nSKHS_RX_MODULATION#0 = QPSK\n";
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  io::replace_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const char usage[] =
    "usage: tarv-demo-database DIR | --route\n"
    "Writes the service database of the demo voyage into DIR (made when it is\n"
    "not there): the service area table, each area's service bounds and modem\n"
    "configuration, and the coordinated areas. --route prints the voyage's way\n"
    "instead, out and back, as the simulators' --route takes it.\n"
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
    // The folder is made when it is not there yet, as "mkdir -p" would.
    std::error_code made;
    std::filesystem::create_directories(argv[1], made);
    if (made) {
      std::fprintf(stderr, "tarv-demo-database: cannot make the folder %s: %s; name a folder that can be written\n",
                   argv[1], made.message().c_str());
      return 1;
    }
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
    write(dir + "service-bounds-3",
          kvnd::geo::write_service_bound_file({{1, "Mediterranean", box(-6, 30, 36, 46), {}}}));
    write(dir + "service-bounds-4",
          kvnd::geo::write_service_bound_file({{1, "Western Approaches", box(-12, 45, -3.5, 55), {}}}));
    for (int area = 1; area <= 4; ++area) {
      io::replace_file(dir + "modem-config-" + std::to_string(area), modem_pages(area));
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
