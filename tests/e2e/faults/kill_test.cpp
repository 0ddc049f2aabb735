// tarvd killed without warning (SIGKILL) and stopped as its service manager
// stops it (SIGTERM), under a supervisor that starts it again as the unit's
// service manager does:
//   - in the middle of a stream of event and tracking appends: both rings
//     read whole afterwards, every event the unit acknowledged is there in
//     order, and at most the one in flight is lost;
//   - in the middle of a configuration upload over the stream service: the
//     unit afterwards has the configuration it had, every file of it and in
//     memory, and the upload's temporary files go with an orderly stop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "geo/service_bound_file.h"
#include "io/input_stream.h"
#include "io/output_stream.h"
#include "mcmd/transaction.h"
#include "support/bytes.h"
#include "support/eventually.h"
#include "support/heavy_run.h"
#include "support/lzma_package.h"
#include "support/stream_client.h"
#include "support/unit_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;

constexpr std::int32_t deg = 1000000;

// The daemon under the unit's supervisor: the supervisor's child named
// tarvd; 0 while there is none (between two runs).
pid_t daemon_of(const unit& u) {
  std::ifstream children("/proc/" + std::to_string(u.pid()) + "/task/" + std::to_string(u.pid()) + "/children");
  for (pid_t child = 0; children >> child;) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    if (comm >> name && name == "tarvd") return child;
  }
  return 0;
}

// Kills the running daemon with signal and waits until the supervisor has
// started a new one that answers.
void restart(unit& u, int signal) {
  pid_t old = 0;
  ASSERT_TRUE(eventually([&] { return (old = daemon_of(u)) != 0; }));
  ASSERT_EQ(::kill(old, signal), 0);
  ASSERT_TRUE(eventually([&] { const pid_t now = daemon_of(u); return now != 0 && now != old; }, 10s));
  u.wait_ready();
}

// Records a ring holds, from a backward read of its newest.
std::uint32_t ring_count(unit& u, std::uint8_t code) {
  const bytes result = u.call(code, hex("FF FF FF FF FF FF FF FF"));
  io::packet::input_stream in(result.data(), result.size());
  if (in.read<std::uint8_t>() != 0) throw std::runtime_error("read refused");
  in.skip(4);
  return in.read<std::uint32_t>();
}

// Sets the default shoreline distance to n km: the unit logs an event that
// names n before it answers. False when no answer came.
bool numbered_event(net::ipv4 unit_address, std::uint32_t n) {
  try {
    kvnd::multicommand::transaction t(unit_address, 1, 2000ms, 0xD3);
    t.payload().write<double>(n);
    t.send();
    return true;
  } catch (const kvnd::multicommand::timeout&) {
    return false;
  }
}

// The numbers of the shoreline events in log order.
std::vector<std::uint32_t> numbers_logged(unit& u) {
  std::vector<std::uint32_t> numbers;
  const std::string start = "Default shoreline set to ";
  for (const std::string& text : u.event_texts()) {
    if (!text.starts_with(start)) continue;
    numbers.push_back(static_cast<std::uint32_t>(std::stoul(text.substr(start.size()))));
  }
  return numbers;
}

// The tracking records' leading fields, page by page: every one must read
// and be a whole record of this unit (an MDX50, no satellite).
void expect_whole_tracking_records(unit& u) {
  const std::uint32_t count = ring_count(u, 0xE1);
  std::uint32_t seen = 0;
  for (std::int32_t start = 0; seen < count; start += 6) {
    std::uint8_t request[8];
    io::packet::output_stream out(request, sizeof request);
    out.write<std::int32_t>(start);
    out.write<std::int32_t>(6);
    const bytes result = u.call(0xE1, bytes(request, request + sizeof request));
    io::packet::input_stream in(result.data(), result.size());
    ASSERT_EQ(in.read<std::uint8_t>(), 0);
    const auto records = in.read<std::uint32_t>();
    ASSERT_GT(records, 0u) << "records missing from " << seen;
    for (std::uint32_t i = 0; i < records; ++i, ++seen) {
      in.skip(1);
      EXPECT_EQ(in.read<std::uint8_t>(), 58) << "record " << seen << " is torn";
      in.skip(20);
      EXPECT_EQ(in.read<std::uint32_t>(), 0x80000000) << "record " << seen << " is torn";
      in.skip(5);
      in.skip(in.read<std::uint8_t>());
    }
  }
}

// Appends events as fast as the unit acknowledges them, and tracking
// records all the while (a tracking period of 0 minutes), then kills the
// daemon; kills times over.
void kill_during_appends(int kills) {
  unit_options options;
  options.supervised = true;
  options.defaults = {"TRACKING-PERIOD=0"};
  unit u(options);
  std::uint32_t acknowledged = 0;
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round + 1));
    // The first tracking record comes ten seconds after a start.
    ASSERT_TRUE(eventually([&] { return ring_count(u, 0xE1) > 0; }, 15s));
    std::atomic<bool> stop{false};
    std::uint32_t in_flight = 0;
    std::thread writer([&] {
      while (!stop) {
        in_flight = acknowledged + 1;
        if (!numbered_event(u.address(), in_flight)) return;
        acknowledged = in_flight;
      }
    });
    ASSERT_TRUE(eventually([&] { return acknowledged >= 30u * static_cast<std::uint32_t>(round + 1); }, 10s));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::random_device{}() % 50));
    restart(u, SIGKILL);
    stop = true;
    writer.join();

    const std::vector<std::uint32_t> numbers = numbers_logged(u);
    ASSERT_GE(numbers.size(), acknowledged) << "acknowledged events lost";
    for (std::uint32_t i = 0; i < acknowledged; ++i) ASSERT_EQ(numbers[i], i + 1) << "events out of order";
    EXPECT_LE(numbers.size(), static_cast<std::size_t>(in_flight)) << "more than the event in flight";
    acknowledged = static_cast<std::uint32_t>(numbers.size());
    expect_whole_tracking_records(u);
  }
}

TEST(kill, the_rings_read_whole_after_a_kill_during_appends) { kill_during_appends(1); }

TEST(kill_heavy, the_rings_read_whole_after_kills_during_appends) {
  if (!heavy_run()) GTEST_SKIP() << "a heavy test: ctest --preset heavy";
  kill_during_appends(6);
}

// ---- a configuration upload cut by a restart ----

kvnd::geo::vertex_list square(std::int32_t half) { return {{-half, -half}, {half, -half}, {half, half}, {-half, half}}; }

std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }

const std::string old_areas = "#sam2\n3,0,11700000,250000,-97000000,0,1,\"Beam three\",\"\",2\n";

// A configuration of fifty areas, as the editor packs it: large enough that
// the stream takes a while. Its identifiers name the upload's temporary files
// in /tmp, which every test run on the machine shares (another checkout's
// run of this very test among them): they are drawn anew for each run.
constexpr std::uint32_t configuration_areas = 50;

std::uint32_t first_area_of_this_run() {
  static const std::uint32_t first = [] {
    std::random_device random;
    return 1'000'000 + random() % 20'000'000 * 100;  // below 2^31, as signed fields take it
  }();
  return first;
}

package_files new_configuration() {
  std::string areas = "#sam2\n";
  package_files files;
  const std::uint32_t first = first_area_of_this_run();
  for (std::uint32_t id = first; id < first + configuration_areas; ++id) {
    areas += std::to_string(id) + ",0,11700000,250000,-97000000,0,1,\"Beam " + std::to_string(id) + "\",\"\",2\n";
    files.push_back({"service-bounds-" + std::to_string(id),
                     kvnd::geo::write_service_bound_file({{1, "all", square(deg), {}}})});
    std::string config = "#ModemType:1\n";
    for (int line = 0; line < 200; ++line) config += "SETTING_" + std::to_string(line) + "#0=" + std::to_string(id * line) + "\n";
    files.push_back({"modem-config-" + std::to_string(id), text(config)});
  }
  files.insert(files.begin(), {"service-areas", text(areas)});
  return files;
}

// Everything the upload would change: the area list and the stored files.
std::string configuration_of(unit& u) {
  std::string state = to_hex(u.call(0xCE, hex("00 00 00 00 00 00 00 08"))) + "\n";
  for (const auto& entry : std::filesystem::directory_iterator(u.state().file("db"))) {
    state += entry.path().filename().string() + ": " + std::to_string(std::hash<std::string>{}(read_file(entry.path()))) + "\n";
  }
  return state;
}

// The upload's temporary files: its items' names with "-" and six
// characters after them.
std::vector<std::string> temporary_files() {
  std::set<std::string> items;
  const std::uint32_t first = first_area_of_this_run();
  for (std::uint32_t id = first; id < first + configuration_areas; ++id) {
    items.insert("service-bounds-" + std::to_string(id));
    items.insert("modem-config-" + std::to_string(id));
  }
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator("/tmp")) {
    const std::string name = item.path().filename().string();
    constexpr std::size_t suffix = 7;
    if (name.size() > suffix && name[name.size() - suffix] == '-' && items.contains(name.substr(0, name.size() - suffix))) {
      found.push_back(name);
    }
  }
  return found;
}

TEST(kill, a_restart_during_a_configuration_upload_applies_none_of_it) {
  unit_options options;
  options.supervised = true;
  options.files = {{"db/service-areas", old_areas},
                   {"db/service-bounds-3", as_text(kvnd::geo::write_service_bound_file({{1, "all", square(10 * deg), {}}}))},
                   {"db/modem-config-3", "#ModemType:1\nRX_FREQ#0=1450000000\n"}};
  unit u(options);
  const std::string before = configuration_of(u);
  const package_files configuration = new_configuration();
  const bytes package = lzma_known_size(package_stream(configuration));

  struct cut {
    const char* name;
    int signal;
    double part;  // of the package sent before the restart
  };
  const cut cuts[] = {{"killed after the name", SIGKILL, 0.0},
                      {"killed in the middle", SIGKILL, 0.5},
                      {"killed one byte short", SIGKILL, 1.0},
                      {"stopped in the middle", SIGTERM, 0.5},
                      {"stopped one byte short", SIGTERM, 1.0}};
  for (const cut& c : cuts) {
    SCOPED_TRACE(c.name);
    for (const std::string& left : temporary_files()) std::filesystem::remove("/tmp/" + left);
    const std::size_t sent = std::min(package.size() - 1, static_cast<std::size_t>(package.size() * c.part));
    {
      stream_client client(u.address());
      client.send(hex("01") + stream_client::with_length("lzma"));
      ASSERT_EQ(client.read_status(), 2);
      client.send(stream_client::u32(package.size()) + bytes(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(sent)));
      // The unit has taken what was sent when it holds the temporary file.
      std::this_thread::sleep_for(100ms);
      restart(u, c.signal);
    }
    EXPECT_EQ(configuration_of(u), before) << "the configuration changed";
    if (c.signal == SIGTERM) {
      // What the kills before left is the system's to clear at its next
      // boot; only what the orderly stop left counts.
      EXPECT_THAT(temporary_files(), testing::IsEmpty()) << "an orderly stop leaves no temporary file";
    }
  }
  // The whole upload is then taken whole: a hundred files stored and
  // loaded one after another, which a busy machine takes its time over.
  stream_client client(u.address());
  client.upload("lzma", package);
  client.finish();
  EXPECT_TRUE(eventually([&] { return configuration_of(u) != before; }, 60s));
  EXPECT_TRUE(eventually([&] {
    for (const auto& [name, content] : configuration) {
      if (read_file(u.state().file("db/" + name)) != as_text(content)) return false;
    }
    return true;
  }, 60s));
}

}  // namespace
