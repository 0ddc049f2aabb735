// tarvd killed without warning (SIGKILL) and stopped as its service manager
// stops it (SIGTERM), under a supervisor that starts it again as the unit's
// service manager does:
//   - in the middle of a stream of event and tracking appends: both rings
//     read whole afterwards, every event the unit acknowledged is there in
//     order, and at most the one in flight is lost;
//   - in the middle of a configuration upload over the stream service: the
//     unit afterwards has the configuration it had, every file of it and in
//     memory, and the upload's temporary files go with an orderly stop;
//   - at random moments while a received configuration is applied: every
//     start finds one configuration whole, the old one or the new one, in
//     its files and in memory, and nothing of the store left beside them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/geo/service_bound_file.h"
#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/transaction.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/heavy_run.h"
#include "tests/support/lzma_package.h"
#include "tests/support/stream_client.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;

constexpr std::int32_t deg = 1000000;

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
    kvnd::multicommand::transaction t(unit_address, 1, 2000ms, code::set_default_shoreline_distance);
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
  const std::uint32_t count = ring_count(u, code::read_tracking_records);
  std::uint32_t seen = 0;
  for (std::int32_t start = 0; seen < count; start += 6) {
    std::uint8_t request[8];
    io::packet::output_stream out(request, sizeof request);
    out.write<std::int32_t>(start);
    out.write<std::int32_t>(6);
    const bytes result = u.call(code::read_tracking_records, bytes(request, request + sizeof request));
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
    ASSERT_TRUE(eventually([&] { return ring_count(u, code::read_tracking_records) > 0; }, 15s));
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
    u.restart_daemon(SIGKILL);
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

kvnd::geo::vertex_list square(std::int32_t half) {
  return {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
}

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
    files.push_back(
        {"service-bounds-" + std::to_string(id), kvnd::geo::write_service_bound_file({{1, "all", square(deg), {}}})});
    std::string config = "#ModemType:1\n";
    for (int line = 0; line < 200; ++line)
      config += "SETTING_" + std::to_string(line) + "#0=" + std::to_string(id * line) + "\n";
    files.push_back({"modem-config-" + std::to_string(id), text(config)});
  }
  files.insert(files.begin(), {"service-areas", text(areas)});
  return files;
}

// Everything the upload would change: the area list and the stored files.
std::string configuration_of(unit& u) {
  std::string state = to_hex(u.call(code::list_service_areas, hex("00 00 00 00 00 00 00 08"))) + "\n";
  for (const auto& entry : std::filesystem::directory_iterator(u.state().file("db"))) {
    state += entry.path().filename().string() + ": " +
             std::to_string(std::hash<std::string>{}(read_file(entry.path()))) + "\n";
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
    if (name.size() > suffix && name[name.size() - suffix] == '-' &&
        items.contains(name.substr(0, name.size() - suffix))) {
      found.push_back(name);
    }
  }
  return found;
}

TEST(kill, a_restart_during_a_configuration_upload_applies_none_of_it) {
  unit_options options;
  options.supervised = true;
  options.files = {
      {"db/service-areas", old_areas},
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
      client.send(stream_client::u32(package.size()) +
                  bytes(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(sent)));
      // The unit has taken what was sent when it holds the temporary file.
      std::this_thread::sleep_for(100ms);
      u.restart_daemon(c.signal);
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
  EXPECT_TRUE(eventually(
      [&] {
        for (const auto& [name, content] : configuration) {
          if (read_file(u.state().file("db/" + name)) != as_text(content)) return false;
        }
        return true;
      },
      60s));
}

// ---- a kill while a configuration is applied ----

// One of two versions of a configuration of 300 areas from 7400 on: every
// file differs between them.
package_files versioned_configuration(int version) {
  const std::string v = std::to_string(version);
  std::string areas = "#sam2\n";
  package_files files;
  for (int id = 7400; id < 7700; ++id) {
    areas +=
        std::to_string(id) + ",0,11700000,250000,-97000000,0,1,\"Beam " + std::to_string(id) + " v" + v + "\",\"\",2\n";
    std::string config = "#ModemType:1\n";
    for (int line = 0; line < 40; ++line) config += "SETTING_" + std::to_string(line) + "#0=" + v + "\n";
    files.push_back({"modem-config-" + std::to_string(id), text(config)});
    files.push_back({"service-bounds-" + std::to_string(id),
                     kvnd::geo::write_service_bound_file({{1, "v" + v, square((1 + version) * deg), {}}})});
  }
  files.insert(files.begin(), {"service-areas", text(areas)});
  return files;
}

// Which of the versions every file of the configuration holds: 0 or 1, -1
// for a mixture (or a file of neither).
int version_on_storage(const unit& u, const package_files versions[2]) {
  int found = -2;
  for (std::size_t i = 0; i < versions[0].size(); ++i) {
    const std::string stored = read_file(u.state().file("db/" + versions[0][i].first));
    const int here = stored == as_text(versions[0][i].second) ? 0 : stored == as_text(versions[1][i].second) ? 1 : -1;
    if (here == -1 || (found != -2 && here != found)) return -1;
    found = here;
  }
  return found;
}

// Which version the unit holds in memory: the description of its first
// area, and the bounds of its last.
int version_in_memory(unit& u) {
  const std::string first = as_text(u.call(code::read_service_area, be32(7400)));
  const std::string last_bounds = as_text(u.call(code::list_service_bounds, be32(7699)));
  const bool v0 = first.find("Beam 7400 v0") != std::string::npos && last_bounds.find("v0") != std::string::npos;
  const bool v1 = first.find("Beam 7400 v1") != std::string::npos && last_bounds.find("v1") != std::string::npos;
  return v0 ? 0 : v1 ? 1 : -1;
}

// What a store leaves beside the service database: staged copies and
// temporary files in it, a generation or a journal beside it.
std::vector<std::string> leftovers(const unit& u) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(u.state().file("db"))) {
    const std::string name = entry.path().filename().string();
    if (name.find('.') != std::string::npos) found.push_back(name);
  }
  for (const char* beside : {"db.next", "db.journal"}) {
    if (std::filesystem::exists(u.state().file(beside))) found.push_back(beside);
  }
  return found;
}

void kill_while_applying(int rounds) {
  unit_options options;
  options.supervised = true;
  unit u(options);
  const package_files versions[2] = {versioned_configuration(0), versioned_configuration(1)};
  const bytes packages[2] = {lzma_known_size(package_stream(versions[0])),
                             lzma_known_size(package_stream(versions[1]))};
  const auto send = [&](int version) {
    stream_client client(u.address());
    client.upload("lzma", packages[version]);
    client.finish();
    ASSERT_TRUE(client.closed_by_server());
  };
  // The first one whole, to learn how long an apply takes here.
  const auto began = std::chrono::steady_clock::now();
  send(0);
  ASSERT_TRUE(eventually([&] { return version_on_storage(u, versions) == 0 && version_in_memory(u) == 0; }, 30s));
  const auto apply_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, apply_ms.count() * 3 / 2);
  int held = 0;
  int changed = 0;
  for (int round = 0; round < rounds; ++round) {
    const int sent = (held + 1) % 2;
    const long after_ms = moment(random);
    SCOPED_TRACE("round " + std::to_string(round + 1) + ": killed " + std::to_string(after_ms) + " ms into applying v" +
                 std::to_string(sent));
    send(sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    u.restart_daemon(SIGKILL);
    const int stored = version_on_storage(u, versions);
    ASSERT_NE(stored, -1) << "a mixture of both on the storage";
    EXPECT_EQ(version_in_memory(u), stored) << "the unit runs on what its storage holds";
    EXPECT_THAT(leftovers(u), testing::IsEmpty());
    changed += stored != held;
    held = stored;
  }
  std::printf("%d of %d kills came after the new configuration was the unit's (apply: %ld ms)\n", changed, rounds,
              static_cast<long>(apply_ms.count()));
}

TEST(kill, a_kill_at_any_moment_of_applying_leaves_one_configuration_whole) { kill_while_applying(8); }

TEST(kill_heavy, twenty_kills_at_random_moments_of_applying_each_leave_one_configuration_whole) {
  if (!heavy_run()) GTEST_SKIP() << "a heavy test: ctest --preset heavy";
  kill_while_applying(20);
}

// What a kill leaves beside the service database: a committed generation
// not yet switched in, and the temporary files of stores that were cut. The
// next start finishes the set and removes the rest.
TEST(kill, a_start_finishes_a_committed_set_and_clears_what_interrupted_stores_left) {
  unit_options options;
  options.supervised = true;
  options.files = {{"db/service-areas", old_areas}, {"db/modem-config-3", "#ModemType:1\nRX_FREQ#0=1450000000\n"}};
  unit u(options);
  const std::string new_areas = "#sam2\n4,0,11700000,250000,-97000000,0,1,\"Beam four\",\"\",2\n";
  const std::string new_modem = "#ModemType:1\nRX_FREQ#0=1460000000\n";
  std::filesystem::create_directories(u.state().file("db.next"));
  u.state().write("db.next/service-areas", new_areas);
  u.state().write("db.next/modem-config-3", new_modem);
  struct stat next {};
  ASSERT_EQ(::stat(u.state().file("db.next").c_str(), &next), 0);
  u.state().write("db.journal", "staged set 2\nexchange\n" + std::to_string(next.st_ino) +
                                    "\n2\nservice-areas\nmodem-config-3\n0\nend\n");
  for (const char* left : {"service-bounds-9.staged", "modem-config-4.Ab12Cd", "coordinated-areas.x1Y2z3"}) {
    u.state().write("db/" + std::string(left), "left behind");
  }
  u.state().write("db/notes.Ab12Cd", "not the unit's");
  u.state().write("db.next/notes.Ab12Cd", "not the unit's");
  u.restart_daemon(SIGKILL);
  EXPECT_EQ(read_file(u.state().file("db/service-areas")), new_areas);
  EXPECT_EQ(read_file(u.state().file("db/modem-config-3")), new_modem);
  EXPECT_THAT(as_text(u.call(code::read_service_area, be32(4))), testing::HasSubstr("Beam four"))
      << "the unit runs on the new set";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(u.state().file("db"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, testing::UnorderedElementsAre("service-areas", "modem-config-3", "notes.Ab12Cd"));
  EXPECT_FALSE(std::filesystem::exists(u.state().file("db.next")));
  EXPECT_FALSE(std::filesystem::exists(u.state().file("db.journal")));
  EXPECT_THAT(u.event_texts(), testing::Contains("Configuration upload completed at start: 2 files"));
}

}  // namespace
