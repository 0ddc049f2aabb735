// A power cut simulated by cutting short each file the unit writes: the
// event and tracking rings, the saved (active) parameter file and the
// received configuration files. The unit must start on what is left, say
// what it repaired or refused, and keep a usable state: it answers, its logs
// read whole, and its configuration is either what the file still says or
// what it had without the file.
//
// Every length of a ring file is tried on the ring itself
// (tests/unit/daemon/logs); here each file is cut at representative lengths
// (every length would start the unit hundreds of times): two in the default
// run, eleven in the heavy one. The unit replaces its files whole (written
// aside, synced, renamed), so a power cut leaves the old file or the new
// one; a file cut anyway can lose values unnoticed, and a modem
// configuration, read only when the unit programs the modem, is not checked
// at the start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "common/geo/service_bound_file.h"
#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/mcmd/catalogue.h"
#include "daemon/logs/circular_file.h"
#include "daemon/logs/event_record.h"
#include "daemon/logs/log_manager.h"
#include "daemon/logs/tracking_entry.h"
#include "daemon/logs/tracking_log_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/heavy_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::Contains;
using testing::HasSubstr;

constexpr std::int32_t deg = 1000000;

std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }

kvnd::geo::vertex_list square(std::int32_t half) {
  return {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
}

const std::string service_areas =
    "#sam2\n"
    "3,0,11700000,250000,-97000000,0,1,\"Beam three\",\"\",2\n"
    "8,0,12100000,500000,15000000,0,2,\"Beam eight\",\"opt\",2\n";
const std::string modem_config = "#ModemType:1\nRX_FREQ#0=1450000000\nSK_REG_EXTRA#C1=C104F830\n";

// A ring file as the unit writes it, with count records made by make(i).
template <class Ring, class Make>
std::string ring_file(std::uint32_t count, Make&& make) {
  scratch_dir dir;
  Ring ring;
  ring.open(dir.file("ring"));
  for (std::uint32_t i = 0; i < count; ++i) ring.append(make(i));
  ring.close();
  return read_file(dir.file("ring"));
}

std::string event_ring() {
  return ring_file<kvnd::log_manager::ring>(40, [](std::uint32_t i) {
    return kvnd::event::make(kvnd::severity::informational, kvnd::category::system, "Event " + std::to_string(i));
  });
}

std::string tracking_ring() {
  return ring_file<kvnd::tracking_log_manager::ring>(30, [](std::uint32_t i) {
    kvnd::tracking_entry e;
    e.time = 1700000000 + i;
    e.flags = kvnd::tracking_entry::position_valid;
    e.latitude = static_cast<std::int32_t>(i) * deg;
    return e;
  });
}

// The files of a unit that has run, saved its settings and received a
// configuration.
std::vector<std::pair<std::string, std::string>> written_files() {
  kvnd::geo::coordinated_area_file areas;
  areas.areas.push_back({5, 0, 0, 0, square(deg)});
  const std::string active =
      "# ParamFile (TARV:1.5.1.1)\r\n"
      "MANAGEMENT-NETWORK-IDENTIFIER#0=4660\r\n"
      "SHORELINE-INHIBIT#0=25\r\n"
      "MANAGEMENT-MULTICAST-ADDRESS#0=239.1.2.3\r\n"
      "TICK-DELAY#0=250\r\n"
      "UPLOAD-TIMEOUT#0=45\r\n";
  return {{"event.log", event_ring()},
          {"tracking.log", tracking_ring()},
          {"tarvd-active.conf", active},
          {"db/service-areas", service_areas},
          {"db/service-bounds-3", as_text(kvnd::geo::write_service_bound_file({{1, "all", square(10 * deg), {}}}))},
          {"db/modem-config-3", modem_config},
          {"db/coordinated-areas", as_text(kvnd::geo::write_coordinated_area_file(areas))}};
}

// Records of a ring as the read command pages them (start 0 on, pages of
// `page`); fails the test when a page is refused.
std::size_t records_read(unit& u, std::uint8_t code, std::int32_t page) {
  std::size_t total = 0;
  for (std::int32_t start = 0;; start += page) {
    std::uint8_t request[8];
    io::packet::output_stream out(request, sizeof request);
    out.write<std::int32_t>(start);
    out.write<std::int32_t>(page);
    const bytes result = u.call(code, bytes(request, request + sizeof request));
    EXPECT_FALSE(result.empty());
    if (result.empty() || result[0] != 0) {
      ADD_FAILURE() << "read refused: " << to_hex(result);
      return total;
    }
    io::packet::input_stream in(result.data(), result.size());
    in.skip(1);
    const auto count = in.read<std::uint32_t>();
    total += count;
    if (count < static_cast<std::uint32_t>(page)) return total;
  }
}

std::size_t events_with(const std::vector<std::string>& texts, const std::string& part) {
  return static_cast<std::size_t>(std::count_if(
      texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; }));
}

// The areas the unit lists.
bytes listed_areas(unit& u) { return u.call(code::list_service_areas, hex("00 00 00 00 00 00 00 10")); }

// What the unit must say when it starts with the file called name cut
// from content to length bytes: a part of an event text, or nothing.
std::optional<std::string> said_of(const std::string& name, const std::string& content, std::size_t length) {
  const std::string left = content.substr(0, length);
  if (name == "event.log" || name == "tracking.log") {
    const std::string log = name == "event.log" ? "Event log" : "Tracking log";
    if (length == 0) return std::nullopt;
    return log + (length < 16 ? " file unreadable" : " file cut short");
  }
  if (name == "tarvd-active.conf") {
    // Only a value that no longer converts shows; a line cut before its
    // "=" is no parameter, and the rest still reads.
    const std::string line = "MANAGEMENT-MULTICAST-ADDRESS#0=";
    if (left.find(line) != std::string::npos && left.find(line + "239.1.2.3") == std::string::npos) {
      return "Saved configuration refused";
    }
    return std::nullopt;
  }
  if (name == "db/service-areas") {
    // A cut inside an entry fails its line; the whole lines before it stay.
    const std::size_t line_start = left.rfind('\n') == std::string::npos ? 0 : left.rfind('\n') + 1;
    if (length == 0 || line_start == length || content[length] == '\n') return std::nullopt;
    return std::string("error while loading service area table");
  }
  if (name == "db/service-bounds-3" || name == "db/coordinated-areas") return name.substr(3) + ": ";
  // A modem configuration is read when the unit programs the modem; a text
  // file carries nothing that would show where it was cut.
  return std::nullopt;
}

// Starts a unit on the files, with the one called name cut to each of the
// lengths, and checks what it says and has.
void start_with_cut_files(const std::function<std::vector<std::size_t>(const std::string&, std::size_t)>& lengths) {
  const auto files = written_files();
  bytes whole_areas;
  {
    unit_options options;
    options.files = files;
    unit u(options);
    whole_areas = listed_areas(u);
    EXPECT_EQ(records_read(u, code::read_tracking_records, 6), 30u);
    EXPECT_EQ(u.call(code::read_management_multicast_group), hex("EF 01 02 03")) << "the saved multicast group";
  }

  for (const auto& [name, content] : files) {
    for (const std::size_t length : lengths(name, content.size())) {
      SCOPED_TRACE(name + " cut to " + std::to_string(length) + " of " + std::to_string(content.size()) + " bytes");
      unit_options options;
      options.files = files;
      for (auto& [file, data] : options.files) {
        if (file == name) data = content.substr(0, length);
      }
      std::optional<unit> started;
      ASSERT_NO_THROW(started.emplace(options)) << "the unit did not start";
      unit& u = *started;

      const auto texts = u.event_texts();
      EXPECT_THAT(texts, Contains("Started."));
      const std::optional<std::string> said = said_of(name, content, length);
      if (said) {
        EXPECT_EQ(events_with(texts, *said), 1u) << "the unit does not say \"" << *said << "\"";
      }
      for (const char* repair :
           {"cut short", "unreadable", "refused", "error while loading", "service-bounds-3: ", "coordinated-areas: "}) {
        if (!said || said->find(repair) == std::string::npos) {
          EXPECT_EQ(events_with(texts, repair), 0u) << "an event with \"" << repair << "\" of a file that reads";
        }
      }
      // The logs read whole; the unit answers and hands its areas out.
      const std::size_t tracking = records_read(u, code::read_tracking_records, 6);
      if (name == "tracking.log") {
        EXPECT_EQ(tracking, length < 16 ? 0u : (length - 16) / kvnd::tracking_entry::size);
      } else {
        EXPECT_EQ(tracking, 30u);
      }
      EXPECT_EQ(u.call(code::version), hex("80 05 01 01 01"));
      if (name != "db/service-areas") {
        EXPECT_EQ(listed_areas(u), whole_areas);
      }
      if (said && *said == "Saved configuration refused") {
        EXPECT_EQ(u.call(code::read_management_multicast_group), hex("00 00 00 00")) << "the defaults' multicast group";
      }
    }
  }
}

// Inside the header or first line, and about half.
TEST(power_cut, files_cut_short_leave_a_unit_that_starts_and_says_so) {
  start_with_cut_files([](const std::string&, std::size_t size) { return std::vector<std::size_t>{7, size / 2}; });
}

// Empty, one byte, inside the first record, every eighth of the file and one
// byte short.
TEST(power_cut_heavy, files_cut_at_more_lengths) {
  if (!heavy_run()) GTEST_SKIP() << "a heavy test: ctest --preset heavy";
  start_with_cut_files([](const std::string& name, std::size_t size) {
    std::vector<std::size_t> lengths = {0, 1, name.ends_with(".log") ? std::size_t{16 + 7} : std::size_t{10}};
    for (std::size_t eighth = 1; eighth < 8; ++eighth) lengths.push_back(size * eighth / 8);
    lengths.push_back(size - 1);
    return lengths;
  });
}

}  // namespace
