// Clients that open transfers and vanish: file transfers opened over the
// command port and abandoned (put and get), and uploads over the stream
// service that stall after a few bytes. Once the unit's time-outs have run,
// nothing may have grown: sessions (a new transfer goes through), threads,
// descriptors, resident memory and temporary files.
//
// The default run abandons 300 transfers and stalls 100 uploads; the heavy
// run (ctest --preset heavy) 10,000 and 1,000. At the packaged service's
// limit of 1024 descriptors, 600 uploads that stall leave the engine the
// descriptors its polls need, and the service refuses what it cannot serve.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "daemon/ferrycast/transfer.h"
#include "tests/support/bytes.h"
#include "tests/support/demo_voyage.h"
#include "tests/support/eventually.h"
#include "tests/support/heavy_run.h"
#include "tests/support/process_status.h"
#include "tests/support/stream_client.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
namespace fc = kvnd::ferrycast;

bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
bytes be32_of(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
bytes with_length(const std::string& s) { return be32_of(static_cast<std::uint32_t>(s.size())) + text(s); }

// What a process holds.
struct holdings {
  std::size_t threads = 0;
  std::size_t descriptors = 0;
  std::size_t resident_kb = 0;
  std::size_t temporary_files = 0;
};

holdings holdings_of(pid_t pid, const std::string& prefix) {
  holdings h;
  h.threads = status_field(pid, "Threads");
  h.resident_kb = status_field(pid, "VmRSS");
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++h.descriptors;
  }
  for (const auto& item : std::filesystem::directory_iterator("/tmp")) {
    if (item.path().filename().string().starts_with(prefix)) ++h.temporary_files;
  }
  return h;
}

std::string described(const holdings& h) {
  std::ostringstream out;
  out << h.threads << " threads, " << h.descriptors << " descriptors, " << h.resident_kb << " kB resident, "
      << h.temporary_files << " temporary files";
  return out.str();
}

// Waits until the unit holds no more than before (resident memory may grow
// by slack_kb), and says so.
void expect_back_to(pid_t pid, const std::string& prefix, const holdings& before, std::size_t slack_kb) {
  holdings now;
  const bool back = eventually(
      [&] {
        now = holdings_of(pid, prefix);
        return now.threads <= before.threads && now.descriptors <= before.descriptors && now.temporary_files == 0 &&
               now.resident_kb <= before.resident_kb + slack_kb;
      },
      20s);
  EXPECT_TRUE(back) << "before: " << described(before) << "\nafter:  " << described(now);
}

// The unit under the sanitizers keeps freed memory aside for a while; with
// no such quarantine its resident size says what it holds.
unit_options short_timeouts() {
  unit_options options;
  options.defaults = {"FERRYCAST-IDLE-TIMEOUT=1", "UPLOAD-TIMEOUT=1"};
  options.environment = {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=0"};
  return options;
}

// A transfer goes through: the server's sessions have room.
void expect_a_transfer_goes_through(const unit& u, const std::string& name) {
  fc::client_settings settings;
  settings.v2.rate = 50'000'000;
  settings.v2.wait = 500ms;
  const bytes content = text("#ModemType:1\nRX_FREQ#0=1450000000\n");
  ASSERT_NO_THROW(fc::put_file(1, u.address(), name, content, settings));
  // Applied after the transfer, on the unit's own time.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(u.state().file("db/" + name)); }));
  bytes back(64);
  back.resize(fc::get_file(1, u.address(), name, back, settings));
  EXPECT_EQ(back, content);
}

// count transfers opened and abandoned: every fourth a get of the event log
// (its storage a temporary file), the others puts that send one packet.
void abandon_transfers(unit& u, const std::string& prefix, std::size_t count) {
  net::udp_socket client;
  client.open();
  client.bind({net::ipv4::any(), 0});
  const std::uint16_t port = client.local_endpoint().port;
  for (std::size_t i = 0; i < count;) {
    const bool get = i % 4 == 3;
    const bytes opened =
        get ? u.call(code::get, be16(port) + be16(1024) + be32_of(1000) + with_length("eventlog"))
            : u.call(code::put, be16(port) + be16(1024) + be32_of(5000) + with_length(prefix + std::to_string(i)));
    ASSERT_FALSE(opened.empty());
    if (opened[0] != 0) {
      // The server holds all the sessions it may: the oldest go after the
      // idle time-out.
      ASSERT_TRUE(opened == hex("81") + text("No storage") ||
                  opened == hex("81") + text("unexpected: no content available"))
          << to_hex(opened);
      std::this_thread::sleep_for(100ms);
      continue;
    }
    if (!get) {
      client.send_to(bytes{opened[1], opened[2]} + hex("00 03 00 00 00 00") + bytes(1024, 0x5A),
                     {u.address(), kvnd::multicommand::ferrycast_data_port});
    }
    ++i;
  }
}

void abandoned_transfers(std::size_t count) {
  unit u(short_timeouts());
  const std::string prefix = "abandoned-" + std::to_string(::getpid()) + "-";
  // A first round warms the allocator and the server up.
  abandon_transfers(u, prefix + "w", 64);
  holdings before;
  eventually(
      [&] {
        before = holdings_of(u.pid(), prefix);
        return before.temporary_files == 0;
      },
      10s);
  abandon_transfers(u, prefix, count);
  expect_back_to(u.pid(), prefix, before, 4096);
  expect_a_transfer_goes_through(u, "modem-config-71");
}

TEST(exhaustion, abandoned_file_transfers_leave_nothing_behind) { abandoned_transfers(300); }

TEST(exhaustion_heavy, ten_thousand_abandoned_file_transfers_leave_nothing_behind) {
  if (!heavy_run()) GTEST_SKIP() << "a heavy test: ctest --preset heavy";
  abandoned_transfers(10000);
}

// count connections to the stream service that start an upload, send a
// few bytes and then say nothing; kept open until the unit has timed them
// out.
void stall_uploads(const unit& u, const std::string& prefix, std::size_t count) {
  std::vector<std::unique_ptr<stream_client>> clients;
  for (std::size_t i = 0; i < count; ++i) {
    auto client = std::make_unique<stream_client>(u.address());
    client->send(hex("01") + stream_client::with_length(prefix + std::to_string(i)) + be32_of(100000) +
                 bytes(10, 0x33));
    clients.push_back(std::move(client));
  }
  // Each is answered with the refusal once its wait has run out.
  for (auto& client : clients) {
    EXPECT_TRUE(client->answers_within(30s));
  }
}

void stalled_uploads(std::size_t count) {
  // Room for the clients' sockets, and for the unit's (it inherits it).
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  const rlimit wanted{std::min<rlim_t>(files.rlim_max, 8192), files.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &wanted);
  unit u(short_timeouts());
  const std::string prefix = "stalled-" + std::to_string(::getpid()) + "-";
  const std::size_t idle_threads = holdings_of(u.pid(), prefix).threads;
  // A first round as large warms the allocator up and fills the thread
  // library's cache of stacks, which it keeps for the next threads. Its
  // connections' threads have all ended before the unit is measured.
  stall_uploads(u, prefix + "w", count);
  holdings before;
  eventually(
      [&] {
        before = holdings_of(u.pid(), prefix);
        return before.temporary_files == 0 && before.threads <= idle_threads;
      },
      20s);
  stall_uploads(u, prefix, count);
  // Each connection has a thread of its own: under the sanitizers the
  // unit's resident size after a round of a thousand goes up and down by
  // several MB from round to round (shadow and stacks of threads placed
  // anew), with nothing held. Memory thus catches only a loss of some kB
  // per connection; threads, descriptors and temporary files are exact.
  expect_back_to(u.pid(), prefix, before, 4096 + 8 * count);
  // The service takes uploads again.
  stream_client client(u.address());
  client.upload("modem-config-72", text("#ModemType:1\nRX_FREQ#0=1450000000\n"));
  client.finish();
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(u.state().file("db/modem-config-72")); }));
  ::setrlimit(RLIMIT_NOFILE, &files);
}

TEST(exhaustion, stalled_uploads_leave_nothing_behind) { stalled_uploads(100); }

TEST(exhaustion_heavy, a_thousand_stalled_uploads_leave_nothing_behind) {
  if (!heavy_run()) GTEST_SKIP() << "a heavy test: ctest --preset heavy";
  stalled_uploads(1000);
}

// The unit's modem poll statistics: polls and errors.
std::pair<std::uint32_t, std::uint32_t> modem_polls(unit& u) {
  const bytes result = u.call(code::modem_poll_statistics);
  io::packet::input_stream in(result.data(), result.size());
  in.skip(1);
  const auto polls = in.read<std::uint32_t>();
  return {polls, in.read<std::uint32_t>()};
}

std::size_t descriptors_of(pid_t pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++count;
  }
  return count;
}

TEST(exhaustion, stalled_uploads_at_the_packaged_descriptor_limit_leave_the_engine_its_polls) {
  scratch_dir modem_store;
  modem_store.write("config-active", "SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n");
  modem_process modem(modem_store.path().string());
  // The unit takes the limit of the packaged service with it; the test then
  // takes room for its own clients.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  const rlimit packaged{1024, files.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &packaged), 0);
  unit_options options;
  options.defaults = {"REMOTE-MODEM-ADDRESS=" + unit::next_peer_address().to_string(), "REMOTE-MODEM-TYPE=MDX50",
                      "TICK-DELAY=100", "UPLOAD-TIMEOUT=10"};
  unit u(options);
  const rlimit room{std::min<rlim_t>(files.rlim_max, 8192), files.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &room);
  ASSERT_TRUE(eventually([&] { return modem_polls(u).first > 3; }));

  const std::string prefix = "limit-" + std::to_string(::getpid()) + "-";
  std::vector<std::unique_ptr<stream_client>> clients;
  for (std::size_t i = 0; i < 600; ++i) {
    auto client = std::make_unique<stream_client>(u.address());
    client->send(hex("01") + stream_client::with_length(prefix + std::to_string(i)) + be32_of(100000) +
                 bytes(10, 0x33));
    clients.push_back(std::move(client));
  }
  // The service serves some (ready for the data, which does not come); the
  // others hear at once that it cannot.
  std::size_t served = 0;
  for (auto& client : clients) {
    ASSERT_TRUE(client->answers_within(5s));
    const std::uint8_t status = client->read_status();
    if (status == 2) {
      ++served;
      continue;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(client->read_error(), "too many connections");
  }
  EXPECT_GE(served, 1u);
  EXPECT_LE(served, 16u);
  // While the others stall, the engine polls on.
  const auto [polls, errors] = modem_polls(u);
  ASSERT_TRUE(eventually([&] { return modem_polls(u).first >= polls + 10; }, 10s));
  EXPECT_EQ(modem_polls(u).second, errors) << "a poll failed";
  EXPECT_LE(descriptors_of(u.pid()), 1024u - 128u) << "the reserve was taken";
  for (const std::string& event : u.event_texts())
    EXPECT_THAT(event, testing::Not(testing::HasSubstr("Too many open files")));
  clients.clear();
  // The service takes uploads again once it has seen its clients go.
  EXPECT_TRUE(eventually(
      [&] {
        try {
          stream_client client(u.address());
          client.upload("modem-config-73", text("#ModemType:1\nRX_FREQ#0=1450000000\n"));
          client.finish();
          return true;
        } catch (const std::runtime_error&) {
          return false;  // "too many connections" until then
        }
      },
      10s));
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(u.state().file("db/modem-config-73")); }));
  ::setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace
