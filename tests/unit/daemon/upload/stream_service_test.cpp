// The upload manager's TCP stream service end to end (in a private network
// namespace, on its fixed port) with a client speaking the editor's side:
// downloads, uploads of plain items, packages and LZMA packages from three
// encoders, refusals, an unknown operation, a client that goes away or
// stalls in the middle of a file.

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/param/parameter_set.h"
#include "common/posix/error.h"
#include "daemon/upload/item_registration.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/eventually.h"
#include "tests/support/lzma_package.h"
#include "tests/support/main_loop.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/stream_client.h"
#include "tests/support/upload_items.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ElementsAre;
using testing::IsEmpty;

// The temporary files the unit holds for uploads of name.
std::vector<std::string> temporary_files(const std::string& name) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator("/tmp")) {
    if (item.path().filename().string().starts_with(name + "-")) found.push_back(item.path().string());
  }
  return found;
}

// Names unique to this run, so that only our own temporary files are seen.
std::string unique(const std::string& name) { return name + "-" + std::to_string(::getpid()); }

bytes pattern_bytes(std::size_t size) {
  bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 31 + i / 1000) % 253);
  return data;
}

class stream_service : public testing::Test {
 protected:
  // upload_timeout: seconds a connection waits for its client.
  explicit stream_service(const char* upload_timeout = "1") {
    params.set("UPLOAD-TIMEOUT", 0, upload_timeout);
    params.set("APPLICATION-ROOT", 0, dir.file("root"));
    loop.call([&] {
      uploads.emplace();
      uploads->load({params, true});
      uploads->start();
      items.emplace(dir);
    });
  }
  ~stream_service() override {
    loop.call([&] {
      items.reset();
      uploads->stop();
      uploads.reset();
    });
  }

  // What the items were given so far, once every upload handed over
  // before is applied. A connection hands its upload over before it closes.
  std::vector<applied> received() {
    eventually([&] { return loop.call([&] { return settled(*uploads); }); });
    return loop.call([&] { return items->received; });
  }

  main_loop loop;
  scratch_dir dir;
  kvnd::parameter_set params;
  std::optional<kvnd::upload_manager> uploads;
  std::optional<recording_items> items;
};

TEST_F(stream_service, downloads_a_named_file_or_one_the_item_supplies) {
  const bytes big = pattern_bytes(100000);
  dir.write("config-a", std::string(big.begin(), big.end()));
  dir.write("generated", "made for this download");
  stream_client client(net::ipv4::loopback());
  EXPECT_EQ(client.download("config-a"), big);
  EXPECT_EQ(client.download("generated"), text("made for this download"));
  dir.write("config-empty", "");
  EXPECT_EQ(client.download("config-empty"), bytes{});
  client.finish();
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_THAT(received(), IsEmpty());
}

TEST_F(stream_service, a_refused_download_answers_the_reason_and_ends) {
  const std::pair<const char*, const char*> cases[] = {
      {"unknown", "invalid name"},
      {"refusing", "invalid name"},
      {"config-missing", "No such file or directory (2)"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    stream_client client(net::ipv4::loopback());
    client.send(hex("00") + stream_client::with_length(name));
    EXPECT_EQ(client.read_status(), 0);
    EXPECT_EQ(client.read_error(), message);
    EXPECT_TRUE(client.closed_by_server());
  }
}

TEST_F(stream_service, uploads_are_applied_in_order_when_the_client_finishes) {
  const bytes big = pattern_bytes(50000);
  {
    stream_client client(net::ipv4::loopback());
    client.upload("config-2", text("second"));
    client.upload("nobody-wants-this", text("dropped"));
    client.upload("config-", big);
    client.upload("config-empty", {});
    EXPECT_THAT(received(), IsEmpty()) << "nothing is applied before the finish";
    client.finish();
    EXPECT_TRUE(client.closed_by_server());
  }
  EXPECT_THAT(received(),
              ElementsAre(applied{"config-2", text("second")}, applied{"config-", big}, applied{"config-empty", {}}));
}

TEST_F(stream_service, a_package_stream_is_unpacked_into_items) {
  const package_files files = {{"config-1", text("one")}, {"ignored", text("x")}, {"config-7", pattern_bytes(3000)}};
  stream_client client(net::ipv4::loopback());
  client.upload_raw("pack", package_stream(files));
  client.finish();
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_THAT(received(), ElementsAre(applied{"config-1", text("one")}, applied{"config-7", pattern_bytes(3000)}));
}

struct encoder_case {
  const char* name;
  bytes (*encode)(const bytes&);
};

class lzma_upload : public stream_service, public testing::WithParamInterface<encoder_case> {};

TEST_P(lzma_upload, is_unpacked_and_the_connection_stays_in_step) {
  const package_files files = {{"config-areas", pattern_bytes(20000)}, {"config-3", text("three")}};
  const bytes compressed = GetParam().encode(package_stream(files)) + text("bytes after the stream");
  dir.write("config-check", "still in step");
  stream_client client(net::ipv4::loopback());
  client.upload("lzma", compressed);
  EXPECT_EQ(client.download("config-check"), text("still in step"));
  client.upload("config-after", text("after"));
  client.finish();
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_THAT(received(), ElementsAre(applied{"config-areas", pattern_bytes(20000)}, applied{"config-3", text("three")},
                                      applied{"config-after", text("after")}));
}

INSTANTIATE_TEST_SUITE_P(encoders, lzma_upload,
                         testing::Values(encoder_case{"liblzma", &lzma_alone},
                                         encoder_case{"editor_form", &lzma_known_size},
                                         encoder_case{"xz_program", &xz_lzma}),
                         [](const auto& info) { return std::string(info.param.name); });

// The service reads ahead of the operation in hand: bytes of the next
// operation that arrive with the end of this one must still start it.
TEST_F(stream_service, operations_sent_at_once_are_served_in_step) {
  const bytes big = pattern_bytes(150000);
  const package_files files = {{"config-areas", pattern_bytes(70000)}, {"config-3", text("three")}};
  const bytes compressed = lzma_alone(package_stream(files));
  dir.write("config-check", "in step");
  stream_client client(net::ipv4::loopback());
  client.send(hex("01") + stream_client::with_length("config-big") + stream_client::u32(big.size()) + big + hex("01") +
              stream_client::with_length("lzma") + stream_client::u32(compressed.size()) + compressed + hex("00") +
              stream_client::with_length("config-check") + hex("01") + stream_client::with_length("config-last") +
              stream_client::u32(4) + text("last") + hex("02"));
  for (int upload = 0; upload < 2; ++upload) {
    EXPECT_EQ(client.read_status(), 2);
    EXPECT_EQ(client.read_status(), 1);
  }
  EXPECT_EQ(client.read_status(), 2);
  bytes check(client.read_u32());
  for (auto& b : check) b = static_cast<std::uint8_t>(client.read_status());
  EXPECT_EQ(check, text("in step"));
  EXPECT_EQ(client.read_status(), 1);
  EXPECT_EQ(client.read_status(), 2);
  EXPECT_EQ(client.read_status(), 1);
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_THAT(received(), ElementsAre(applied{"config-big", big}, applied{"config-areas", pattern_bytes(70000)},
                                      applied{"config-3", text("three")}, applied{"config-last", text("last")}));
}

TEST_F(stream_service, a_broken_lzma_package_is_refused_with_its_reason) {
  bytes compressed = lzma_alone(package_stream({{"config-1", text("one")}}));
  compressed[0] = 0xFF;
  stream_client client(net::ipv4::loopback());
  client.send(hex("01") + stream_client::with_length("lzma"));
  EXPECT_EQ(client.read_status(), 2);
  client.send(stream_client::u32(compressed.size()) + compressed);
  EXPECT_EQ(client.read_status(), 0);
  EXPECT_EQ(client.read_error(), "unable to decode lzma properties");
}

TEST_F(stream_service, a_client_gone_in_the_middle_of_a_file_leaves_no_temporary_file) {
  const std::string name = unique("config-abandoned");
  {
    stream_client client(net::ipv4::loopback());
    client.upload(unique("config-complete"), text("complete but never finished"));
    client.send(hex("01") + stream_client::with_length(name));
    EXPECT_EQ(client.read_status(), 2);
    client.send(stream_client::u32(100000) + pattern_bytes(5000));
    ASSERT_TRUE(eventually([&] { return temporary_files(name).size() == 1; }));
  }
  EXPECT_TRUE(eventually([&] { return temporary_files(name).empty(); }));
  EXPECT_TRUE(temporary_files(unique("config-complete")).empty());
  EXPECT_THAT(received(), IsEmpty());
}

TEST_F(stream_service, a_client_that_stalls_is_timed_out_and_its_file_deleted) {
  const std::string name = unique("config-stalled");
  stream_client client(net::ipv4::loopback());
  client.send(hex("01") + stream_client::with_length(name));
  EXPECT_EQ(client.read_status(), 2);
  client.send(stream_client::u32(100000) + pattern_bytes(5000));
  ASSERT_TRUE(eventually([&] { return temporary_files(name).size() == 1; }));
  EXPECT_EQ(client.read_status(), 0) << "after the one-second time-out";
  EXPECT_EQ(client.read_error(), "connection timed out");
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_TRUE(eventually([&] { return temporary_files(name).empty(); }));
}

// An orderly stop (the unit's SIGTERM) ends the connections in progress:
// their files go before stop returns, not when the process ends.
class slow_stream_service : public stream_service {
 protected:
  slow_stream_service() : stream_service("60") {}
};

// Counting the temporary files between two operations reads all of /tmp,
// which on a busy machine can take longer than the one second a connection
// of the plain fixture may wait for its client.
TEST_F(slow_stream_service, an_unknown_operation_ends_the_connection_and_its_files) {
  const std::string name = unique("config-unknown-op");
  stream_client client(net::ipv4::loopback());
  client.upload(name, text("never applied"));
  ASSERT_EQ(temporary_files(name).size(), 1u);
  client.send(hex("07"));
  EXPECT_EQ(client.read_status(), 0);
  EXPECT_EQ(client.read_error(), "unexpected operation");
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_TRUE(eventually([&] { return temporary_files(name).empty(); }));
  EXPECT_THAT(received(), IsEmpty());
}

TEST_F(slow_stream_service, a_stop_ends_the_connections_in_progress_with_their_files) {
  const std::string name = unique("config-stopped");
  stream_client client(net::ipv4::loopback());
  client.send(hex("01") + stream_client::with_length(name));
  EXPECT_EQ(client.read_status(), 2);
  client.send(stream_client::u32(100000) + pattern_bytes(5000));
  ASSERT_TRUE(eventually([&] { return temporary_files(name).size() == 1; }));
  const auto before = std::chrono::steady_clock::now();
  loop.call([&] { uploads->stop(); });
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3)) << "stop waited for the client";
  EXPECT_THAT(temporary_files(name), IsEmpty());
  loop.call([&] { uploads->start(); });
}

TEST_F(stream_service, open_for_reading_and_apply_as_the_file_transfer_server_calls_them) {
  dir.write("config-x", "content");
  loop.call([&] {
    auto file = uploads->open_for_reading("config-x");
    char buffer[7];
    file.read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "content");
    try {
      uploads->open_for_reading("flash");
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "invalid name");
    }
    EXPECT_THROW(uploads->open_for_reading("config-none"), posix::error);
  });
  kvnd::received_list files;
  auto created = kvnd::received_file::create("config-9");
  created.writing.write("nine", 4);
  created.writing.close();
  files.push_back(std::move(created.file));
  const std::string path = files.back().path();
  kvnd::upload_manager::apply({}, "none", {});
  kvnd::upload_manager::apply({}, "config-9", std::move(files));
  EXPECT_THAT(received(), ElementsAre(applied{"config-9", text("nine")}));
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(path); }));
}

TEST_F(stream_service, start_and_stop_of_the_socket) {
  loop.call([&] {
    try {
      uploads->start();
      ADD_FAILURE() << "started twice";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "socket already open");
    }
    uploads->stop();
    try {
      uploads->stop();
      ADD_FAILURE() << "stopped twice";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "socket not open");
    }
    uploads->start();
  });
  stream_client client(net::ipv4::loopback());
  client.finish();
  EXPECT_TRUE(client.closed_by_server());
}

// The process may open no descriptor numbered limit or above while it lives;
// the limit before is restored when it goes.
class descriptor_limit {
 public:
  explicit descriptor_limit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const rlimit lowered{limit, saved_.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw posix::error(errno);
  }
  descriptor_limit(const descriptor_limit&) = delete;
  descriptor_limit& operator=(const descriptor_limit&) = delete;
  ~descriptor_limit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

int lowest_free_descriptor() {
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(probe);
  return probe;
}

// Connections the service has taken whose socket is still open (those of
// earlier tests may still be closing).
std::size_t open_service_connections() {
  std::istringstream table(read_file("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // the titles
  std::size_t open = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    const bool listening = state == "0A";
    if (local.ends_with(":C000") && !listening && inode != "0") ++open;
  }
  return open;
}

std::chrono::nanoseconds process_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Connections wait for their clients long enough to be still there when
// the test lets them go.
class patient_stream_service : public stream_service {
 protected:
  patient_stream_service() : stream_service("60") {}
};

// With no descriptor to spare the service rests instead of trying the
// waiting connection again and again, and takes it once a connection of
// its own has ended.
TEST_F(patient_stream_service, with_no_descriptor_free_it_rests_until_a_connection_ends) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime needs descriptors of its own to check the
  // service's error path, and reports a false fault when it has none.
  GTEST_SKIP() << "a sanitized service cannot run out of descriptors cleanly; the plain build runs this";
#endif
  // Taken, and waiting for its client to ask for something.
  std::optional<stream_client> first(std::in_place, net::ipv4::loopback());
  ASSERT_TRUE(eventually([] { return open_service_connections() == 1; })) << "earlier connections still open";
  {
    // One descriptor left, which the second client's own socket takes.
    const descriptor_limit limit(static_cast<rlim_t>(lowest_free_descriptor()) + 1);
    stream_client second(net::ipv4::loopback());
    second.send(hex("00") + stream_client::with_length("unknown"));
    EXPECT_FALSE(second.answers_within(500ms)) << "taken without a descriptor";
    const auto before = process_cpu_time();
    std::this_thread::sleep_for(2s);
    EXPECT_LT(process_cpu_time() - before, 200ms) << "busy while it cannot accept";

    first.reset();  // its connection ends and frees a descriptor
    EXPECT_EQ(second.read_status(), 0);
    EXPECT_EQ(second.read_error(), "invalid name");
  }
}

}  // namespace
