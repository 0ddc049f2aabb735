/*
 * Ties option values to the simulators' settings and runs the server they describe. The add_
 * functions register callbacks that write straight into the settings object while
 * command_line::parse runs, so that object must outlive the parse. Defaults shown in the help are
 * read at registration, so a simulator sets its own before calling them. Afterwards serve takes
 * the finished settings and chooses between one session on a serial line and a TCP server that
 * opens a session per connection.
 */
#include "tools/sim/acu/acu_simulator.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "tools/sim/acu/serial_server.h"

namespace tarv::sim {

void add_listen_options(command_line& line, net::endpoint& listen) {
  line.option("listen", "ADDRESS", "IPv4 address to listen on (default 0.0.0.0)", [&listen](const std::string& v) {
    const auto address = net::ipv4::parse(v);
    if (!address) throw std::invalid_argument("not an IPv4 address: '" + v + "'");
    listen.address = *address;
  });
  line.option("port", "PORT", "port; 0 picks a free one (default " + std::to_string(listen.port) + ")",
              [&listen](const std::string& v) {
                const unsigned port = whole_number(v);
                // Checked before the narrowing below: 65536 would otherwise turn into 0, which
                // asks for a free port.
                if (port > 65535) throw std::invalid_argument("port out of range");
                listen.port = static_cast<std::uint16_t>(port);
              });
}

void add_vessel_options(command_line& line, vessel_settings& vessel) {
  line.option("route", "LAT,LON;...", "waypoints in degrees (default " + vessel.waypoints + ")",
              [&vessel](const std::string& v) {
                // Parsed only as a check, with the result dropped and the text kept. An exception
                // from here is reported by command_line::parse under the option's name, before any
                // serving starts.
                parse_waypoints(v);
                vessel.waypoints = v;
              });
  line.option("speed", "KNOTS", "speed along the waypoints (default 18); 0 stays at the first",
              [&vessel](const std::string& v) { vessel.knots = number(v); });
  line.flag("loop", "sail back to the first waypoint and round again (default)", [&vessel] { vessel.loop = true; });
  line.flag("no-loop", "stay at the last waypoint", [&vessel] { vessel.loop = false; });
  line.option("heading", "DEGREES", "heading of a vessel that does not move (default 0)",
              [&vessel](const std::string& v) { vessel.heading = number(v); });
  line.option("track", "FILE", "recorded track instead of waypoints: lines 'SECONDS LAT LON HEADING'",
              [&vessel](const std::string& v) {
                // Read once here for the same reason; the settings keep only the file name.
                read_track_file(v);
                vessel.track_file = v;
              });
}

void add_schedule_options(command_line& line, acu_simulator_settings& s) {
  line.option("schedule", "STATE@START+LENGTH,...",
              "periods of searching, blockage or failure, in seconds since start (default none)",
              [&s](const std::string& v) { s.periods = parse_periods(v); });
  line.option("cycle", "SECONDS", "repeat the schedule every SECONDS (default 0: once)",
              [&s](const std::string& v) { s.cycle = number(v); });
}

void add_transcript_option(command_line& line, std::string& path) {
  line.option("transcript", "FILE", "append what is received to FILE", [&path](const std::string& v) { path = v; });
}

void add_serial_option(command_line& line, server_settings& server) {
  line.option("serial", "DEVICE[:BAUD[:FRAMING]]", "serve on this serial line (default 9600 baud, 8N1) instead of TCP",
              [&server](const std::string& v) { server.serial = posix::parse_serial_settings(v); });
}

void add_common_options(command_line& line, acu_simulator_settings& s) {
  add_listen_options(line, s.server.listen);
  add_serial_option(line, s.server);
  add_vessel_options(line, s.vessel);
  add_schedule_options(line, s);
  add_transcript_option(line, s.server.transcript_path);
  line.option("drop-after", "N", "drop the connection, once, on receiving the Nth command",
              [&s](const std::string& v) { s.server.drop_after = whole_number(v); });
}

// The start is fixed by the first call, not at program load. The steady clock keeps the count from
// jumping when the system time is changed.
double elapsed_seconds() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void serve(const server_settings& settings, std::function<std::unique_ptr<session>()> open_session) {
  // Called for its effect: it sets the zero point now, so that time does not start only when a
  // session first asks for it.
  elapsed_seconds();
  if (settings.serial) {
    if (settings.drop_after != 0) throw std::invalid_argument("--drop-after drops TCP connections only");
    // One session is opened up front for the line, whereas the TCP server below keeps the function
    // and calls it for every connection it accepts.
    serial_server server(settings, open_session());
    std::printf("serving on %s\n", server.device().c_str());
    // Output to a pipe is buffered in blocks and run does not return, so without the flush a
    // program waiting for this line might not see it.
    std::fflush(stdout);
    server.run();
  }
  // The constructor already binds and listens, so the address printed next carries the real port
  // even when 0 was asked for.
  controller_server server(settings, std::move(open_session));
  std::printf("listening on %s\n", server.local().to_string().c_str());
  std::fflush(stdout);
  server.run();
}

}  // namespace tarv::sim
