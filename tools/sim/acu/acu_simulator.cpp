#include "acu_simulator.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace tarv::sim {

void add_common_options(command_line& line, acu_simulator_settings& s) {
  line.option("listen", "ADDRESS", "IPv4 address to listen on (default 0.0.0.0)", [&s](const std::string& v) {
    const auto address = net::ipv4::parse(v);
    if (!address) throw std::invalid_argument("not an IPv4 address: '" + v + "'");
    s.server.listen.address = *address;
  });
  line.option("port", "PORT", "TCP port; 0 picks a free one (default " + std::to_string(s.server.listen.port) + ")",
              [&s](const std::string& v) {
                const unsigned port = whole_number(v);
                if (port > 65535) throw std::invalid_argument("port out of range");
                s.server.listen.port = static_cast<std::uint16_t>(port);
              });
  line.option("route", "LAT,LON;...", "waypoints in degrees (default " + s.vessel.waypoints + ")",
              [&s](const std::string& v) {
                parse_waypoints(v);
                s.vessel.waypoints = v;
              });
  line.option("speed", "KNOTS", "speed along the waypoints (default 18); 0 stays at the first",
              [&s](const std::string& v) { s.vessel.knots = number(v); });
  line.flag("loop", "sail back to the first waypoint and round again (default)", [&s] { s.vessel.loop = true; });
  line.flag("no-loop", "stay at the last waypoint", [&s] { s.vessel.loop = false; });
  line.option("heading", "DEGREES", "heading of a vessel that does not move (default 0)",
              [&s](const std::string& v) { s.vessel.heading = number(v); });
  line.option("track", "FILE", "recorded track instead of waypoints: lines 'SECONDS LAT LON HEADING'",
              [&s](const std::string& v) {
                read_track_file(v);
                s.vessel.track_file = v;
              });
  line.option("schedule", "STATE@START+LENGTH,...",
              "periods of searching, blockage or failure, in seconds since start (default none)",
              [&s](const std::string& v) { s.periods = parse_periods(v); });
  line.option("cycle", "SECONDS", "repeat the schedule every SECONDS (default 0: once)",
              [&s](const std::string& v) { s.cycle = number(v); });
  line.option("transcript", "FILE", "append connections and received commands to FILE",
              [&s](const std::string& v) { s.server.transcript_path = v; });
  line.option("drop-after", "N", "drop the connection, once, on receiving the Nth command",
              [&s](const std::string& v) { s.server.drop_after = whole_number(v); });
}

double elapsed_seconds() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void serve(const server_settings& settings, std::function<std::unique_ptr<session>()> open_session) {
  elapsed_seconds();
  controller_server server(settings, std::move(open_session));
  std::printf("listening on %s\n", server.local().to_string().c_str());
  std::fflush(stdout);
  server.run();
}

}  // namespace tarv::sim
