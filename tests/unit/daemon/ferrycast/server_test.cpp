// The file-transfer server over real UDP inside a private network namespace
// (tests/tools/isolated), with the command endpoint and the upload manager
// as in the daemon: the daemon's own version-2 client puts and gets items,
// and a scripted client speaks the open commands and the data channel byte
// by byte where the exact answers matter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/ferrycast/v2/client_error.h"
#include "common/mcmd/ports.h"
#include "common/param/parameter_set.h"
#include "daemon/ferrycast/manager.h"
#include "daemon/ferrycast/memory_storage.h"
#include "daemon/ferrycast/transfer.h"
#include "daemon/ferrycast/upload_glue.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/upload/item_registration.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/event_recorder.h"
#include "tests/support/eventually.h"
#include "tests/support/main_loop.h"
#include "tests/support/nftables.h"
#include "tests/support/private_network.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/upload_items.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ElementsAre;
using testing::IsEmpty;
namespace fc = kvnd::ferrycast;
using clock_type = std::chrono::steady_clock;

const net::ipv4 server_address(10, 77, 0, 2);
const net::ipv4 client_address(10, 77, 0, 1);
using kvnd::multicommand::command_port;
constexpr std::uint16_t data_port = kvnd::multicommand::ferrycast_data_port;

bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
bytes with_length(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + text(s); }
std::uint16_t u16_at(const bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }
std::uint32_t u32_at(const bytes& b, std::size_t at) { return std::uint32_t{u16_at(b, at)} << 16 | u16_at(b, at + 2); }

bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(generator());
  return data;
}

// Names unique to this run, so that only our own temporary files are seen.
std::string unique(const std::string& name) { return name + "-" + std::to_string(::getpid()); }

// The temporary files held for uploads of name.
std::vector<std::string> temporary_files(const std::string& name) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::directory_iterator("/tmp")) {
    const std::string file = item.path().filename().string();
    if (file.starts_with(name + "-") && file.size() == name.size() + 7) found.push_back(item.path().string());
  }
  return found;
}

// A client that speaks the open commands and the data channel byte by byte.
class scripted_client {
 public:
  explicit scripted_client(net::ipv4 local = client_address) {
    socket_.open();
    socket_.bind({local, 0});
  }

  std::uint16_t port() const { return socket_.local_endpoint().port; }

  // Sends one open command to the command port; the result of its reply.
  bytes open(std::uint8_t code, const bytes& argument) {
    socket_.send_to(hex("00 43 01") + bytes{code} + be16(static_cast<unsigned>(argument.size())) + argument,
                    {server_address, command_port});
    // Data of an earlier session may come first.
    for (;;) {
      net::endpoint from;
      const std::optional<bytes> reply = receive(3s, &from);
      if (!reply) throw std::runtime_error("no reply to the open");
      if (from.port != command_port) continue;
      EXPECT_EQ(bytes(reply->begin(), reply->begin() + 3), hex("00 44 01"));
      return bytes(reply->begin() + 5, reply->end());
    }
  }
  bytes put(const std::string& name, std::uint32_t size, unsigned packet_size = 1024) {
    return open(38, be16(port()) + be16(packet_size) + be32(size) + with_length(name));
  }
  bytes get(const std::string& name, std::uint32_t rate, unsigned packet_size = 1024) {
    return open(39, be16(port()) + be16(packet_size) + be32(rate) + with_length(name));
  }

  void send(const bytes& datagram) { socket_.send_to(datagram, {server_address, data_port}); }
  std::optional<bytes> receive(std::chrono::milliseconds wait = 3s, net::endpoint* sender = nullptr) {
    if (!socket_.wait_readable(static_cast<int>(wait.count()))) return std::nullopt;
    bytes datagram(2048);
    net::endpoint from;
    datagram.resize(socket_.receive_from(datagram, from));
    if (sender != nullptr) *sender = from;
    return datagram;
  }
  bool idle() { return !socket_.wait_readable(0); }

 private:
  net::udp_socket socket_;
};

bytes failures(std::uint16_t session) { return be16(session) + hex("00 04"); }
bytes terminate(std::uint16_t session) { return be16(session) + hex("00 02"); }
bytes data_packet(std::uint16_t session, std::uint32_t packet, const bytes& content) {
  return be16(session) + hex("00 03") + be32(packet) + content;
}
bytes failures_rsp(std::uint16_t session, const std::vector<std::uint32_t>& missing) {
  bytes datagram = be16(session) + hex("00 17");
  for (std::uint32_t packet : missing) datagram = datagram + be32(packet);
  return datagram;
}

// An accepted open: status 0, then the session.
std::uint16_t session_of(const bytes& result) {
  EXPECT_EQ(result.at(0), 0) << to_hex(result);
  return u16_at(result, 1);
}

// The packet numbers a FailuresRsp of session lists.
std::vector<std::uint32_t> listed(const std::optional<bytes>& datagram, std::uint16_t session) {
  std::vector<std::uint32_t> numbers;
  if (!datagram) {
    ADD_FAILURE() << "no answer";
    return numbers;
  }
  EXPECT_EQ(bytes(datagram->begin(), datagram->begin() + 4), be16(session) + hex("00 17"));
  for (std::size_t at = 4; at + 4 <= datagram->size(); at += 4) numbers.push_back(u32_at(*datagram, at));
  return numbers;
}

// Content whose every read fails, as a file cut short under a get would.
class unreadable_storage final : public kvnd::referenced_impl<fc::istorage> {
 public:
  void read(void*, std::size_t, std::uint32_t) override { throw std::runtime_error("unreadable"); }
  std::uint32_t size() override { return 5000; }
};

// A handler keeping its files in memory, for transfers chosen by tag.
class memory_handler : public fc::v2::server::handler {
 public:
  kvnd::ref_ptr<fc::istorage> open_input(const std::string& name) override {
    if (name.ends_with("unreadable")) return kvnd::make_referenced<unreadable_storage>();
    const auto found = files.find(name);
    if (found == files.end()) return {};
    return kvnd::make_referenced<fc::imstorage>(found->second);
  }
  kvnd::ref_ptr<fc::ostorage> open_output(const std::string& name) override {
    if (name.ends_with("refused")) return {};
    return kvnd::make_referenced<fc::omstorage>();
  }
  void complete(const std::string& name, fc::ostorage& storage) override {
    files[name] = dynamic_cast<fc::omstorage&>(storage).bytes();
  }

  std::map<std::string, bytes> files;
};

// A handler that takes its time over a completed file: it waits until the
// client says it has heard that the transfer ended (at most 300 ms), then
// keeps the file.
class unhurried_handler : public memory_handler {
 public:
  void complete(const std::string& name, fc::ostorage& storage) override {
    std::unique_lock lock(mutex_);
    heard_changed_.wait_for(lock, 300ms, [&] { return heard_; });
    memory_handler::complete(name, storage);
    kept_ = true;
  }
  // The client has heard the end: whether the file had been kept by then.
  bool kept_when_heard() {
    std::lock_guard lock(mutex_);
    heard_ = true;
    heard_changed_.notify_all();
    return kept_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable heard_changed_;
  bool heard_ = false;
  bool kept_ = false;
};

class ferrycast_server : public testing::Test {
 protected:
  ferrycast_server() {
    params.set("UPLOAD-TIMEOUT", 0, "60");
    params.set("APPLICATION-ROOT", 0, dir.file("root"));
    params.set("FERRYCAST-IDLE-TIMEOUT", 0, "60");
    loop.call([&] {
      endpoint.emplace();
      endpoint->open();
      uploads.emplace();
      uploads->load({params, true});
      items.emplace(dir);
      server.emplace();
      server->set_default_handler(&glue);
      server->load({params, true});
      server->start();
    });
  }
  ~ferrycast_server() override {
    loop.call([&] {
      server->stop();
      server.reset();
      items.reset();
      uploads.reset();
      endpoint->close();
      endpoint.reset();
    });
  }

  std::vector<applied> received() {
    return loop.call([&] { return items->received; });
  }
  std::size_t sessions() {
    return loop.call([&] { return server->session_count(); });
  }
  // A new idle time-out; sessions opened from now on are swept by it.
  void set_idle_timeout(const std::string& seconds) {
    params.set("FERRYCAST-IDLE-TIMEOUT", 0, seconds);
    loop.call([&] { server->reload({params, false}); });
  }
  void put_item(const std::string& name, const bytes& content) { fc::put_file(1, server_address, name, content, fast); }
  bytes get_item(const std::string& name, std::size_t capacity) {
    bytes buffer(capacity);
    buffer.resize(fc::get_file(1, server_address, name, buffer, fast));
    return buffer;
  }

  main_loop loop;
  scratch_dir dir;
  kvnd::parameter_set params;
  kvnd::ferrycast_upload_glue glue;
  std::optional<kvnd::multicommand::endpoint> endpoint;
  std::optional<kvnd::upload_manager> uploads;
  std::optional<recording_items> items;
  std::optional<fc::manager> server;
  // The client's puts paced at 100 Mbit/s; its gets ask for the server's
  // highest rate.
  fc::client_settings fast = [] {
    fc::client_settings s;
    s.v2.rate = 100'000'000;
    return s;
  }();
};

TEST_F(ferrycast_server, puts_reach_their_item_and_leave_no_temporary_file) {
  for (const std::size_t size : {1, 1024, 1500, 2048, 300000}) {
    SCOPED_TRACE(size);
    const std::string name = unique("config-put" + std::to_string(size));
    const bytes content = random_bytes(size, static_cast<unsigned>(size));
    put_item(name, content);
    EXPECT_TRUE(eventually([&] { return !received().empty(); }));
    EXPECT_THAT(received(), ElementsAre(applied{name, content}));
    // The received file goes once its item has taken it, on the main queue,
    // not necessarily before the test looks.
    EXPECT_TRUE(eventually([&] { return temporary_files(name).empty(); })) << temporary_files(name).size();
    loop.call([&] { items->received.clear(); });
  }
}

TEST_F(ferrycast_server, gets_send_the_file_the_item_names) {
  for (const std::size_t size : {1, 1024, 1500, 2048, 300000}) {
    SCOPED_TRACE(size);
    const std::string name = "config-get" + std::to_string(size);
    const bytes content = random_bytes(size, static_cast<unsigned>(size) + 1);
    dir.write(name, std::string(content.begin(), content.end()));
    EXPECT_EQ(get_item(name, size), content);
  }
  // The client's last answer ends the sessions.
  EXPECT_TRUE(eventually([&] { return sessions() == 0; }));
}

TEST_F(ferrycast_server, a_get_the_upload_manager_refuses_fails_with_its_text) {
  const std::pair<const char*, const char*> cases[] = {
      {"unknown", "invalid name"},
      {"refusing", "invalid name"},
      {"config-missing", "No such file or directory (2)"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    scripted_client client;
    EXPECT_EQ(client.get(name, 1000), hex("81") + text(message));
  }
  // The daemon's client takes a get result of any length but 9 bytes as
  // malformed: {InitializeRsp, Size, length}.
  try {
    get_item("unknown", 16);
    ADD_FAILURE() << "the get succeeded";
  } catch (const kvnd::ferrycast::v2::client::error& e) {
    EXPECT_EQ(e.major_code(), 8u);
    EXPECT_EQ(e.minor_code(), 24u);
    EXPECT_EQ(e.value(), 13u);
  }
  EXPECT_EQ(sessions(), 0u);
}

TEST_F(ferrycast_server, refused_opens_leave_no_session_and_no_file) {
  const std::string name = unique("config-refused");
  dir.write("config-refused-get", "content");
  dir.write("config-refused-empty", "");
  scripted_client client;
  const std::pair<bytes, std::string> cases[] = {
      {client.put("config/../escape", 10), "invalid file name"},
      {client.put(std::string(250, 'n'), 10), "invalid file name"},
      {client.put(name, 0), "Invalid file size!"},
      {client.put(name, 10, 0), "Invalid packet size!"},
      {client.put(name, 10, 1465), "Invalid packet size!"},
      {client.get("config-refused-get", 0), "Invalid data rate !"},
      {client.get("config-refused-get", 1000, 0), "Invalid packet size!"},
      {client.get("config-refused-empty", 1000), "Invalid file size!"},
  };
  for (const auto& [result, message] : cases) {
    EXPECT_EQ(result, hex("81") + text(message)) << message;
  }
  EXPECT_EQ(sessions(), 0u);
  EXPECT_THAT(temporary_files(name), IsEmpty());
  // The largest packet that fits a datagram is taken.
  EXPECT_EQ(client.put(name, 10, 1464).size(), 5u);
}

// The largest file the unit takes or serves, and the most sessions open at
// once, whose puts' files may hold two of the largest files together.
constexpr std::uint32_t largest_item = 64 * 1024 * 1024;
constexpr std::size_t most_sessions = 64;

// Resident memory of this process, in bytes.
std::size_t resident_bytes() {
  std::istringstream statm(read_file("/proc/self/statm"));
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Packets smaller than any client sends, or a file larger than the unit
// takes: one such open of 23 bytes must not make the server lay out 2^32
// packets.
TEST_F(ferrycast_server, opens_outside_what_clients_send_are_refused_and_cost_no_memory) {
  const std::string name = unique("config-outsize");
  dir.write("config-outsize-get", std::string(5000, 'o'));
  const std::string huge = dir.write("config-outsize-huge", "");
  ASSERT_EQ(::truncate(huge.c_str(), off_t{largest_item} + 1), 0);
  scripted_client client;
  const std::vector<std::string> fzbig_before = temporary_files("fzbig");
  const std::size_t before = resident_bytes();
  const std::pair<bytes, std::string> cases[] = {
      // As it came: packet size 1, file size 0xFFFFFFFF, name "fzbig".
      {client.open(38, hex("9c 40 00 01 ff ff ff ff 00 00 00 05") + text("fzbig")), "Invalid packet size!"},
      {client.put(name, 0xFFFFFFFF, 1), "Invalid packet size!"},
      {client.put(name, 100000, 511), "Invalid packet size!"},
      {client.put(name, 0xFFFFFFFF), "Invalid file size!"},
      {client.put(name, largest_item + 1, 1464), "Invalid file size!"},
      {client.get("config-outsize-get", 1000, 1), "Invalid packet size!"},
      {client.get("config-outsize-get", 1000, 511), "Invalid packet size!"},
      {client.get("config-outsize-huge", 1000), "Invalid file size!"},
  };
  for (const auto& [result, message] : cases) {
    EXPECT_EQ(result, hex("81") + text(message)) << message;
  }
  EXPECT_LT(resident_bytes() - before, std::size_t{32} << 20) << "resident memory grew";
  EXPECT_EQ(sessions(), 0u);
  EXPECT_THAT(temporary_files(name), IsEmpty());
  EXPECT_EQ(temporary_files("fzbig"), fzbig_before);

  // The bounds themselves are taken.
  EXPECT_EQ(client.put(name, largest_item, 512).size(), 5u);
  EXPECT_EQ(client.get("config-outsize-get", 1000, 512).size(), 9u);
}

TEST_F(ferrycast_server, open_sessions_are_bounded_in_number_and_in_the_files_they_receive) {
  const std::string name = unique("config-bounded");
  scripted_client client;
  // A put that has completed holds no file any more.
  const std::uint16_t first = session_of(client.put(name, largest_item));
  put_item(name, random_bytes(3000, 12));
  EXPECT_TRUE(eventually([&] { return !received().empty(); }));
  const std::uint16_t second = session_of(client.put(name, largest_item));
  EXPECT_EQ(client.put(name, 1), hex("81") + text("No storage")) << "the space of two largest files is taken";
  client.send(terminate(first));
  client.send(terminate(second));
  EXPECT_TRUE(eventually([&] { return sessions() == 1; }));

  // Now up to the number.
  dir.write("config-bounded-get", "content");
  std::vector<std::uint16_t> open;
  while (sessions() < most_sessions) open.push_back(session_of(client.put(name, 1000)));
  EXPECT_EQ(client.put(name, 1000), hex("81") + text("No storage"));
  EXPECT_EQ(client.get("config-bounded-get", 1000), hex("81") + text("unexpected: no content available"));
  EXPECT_EQ(sessions(), most_sessions);
  EXPECT_EQ(temporary_files(name).size(), most_sessions - 1) << "a refused put keeps no file";

  client.send(terminate(open.back()));
  EXPECT_TRUE(eventually([&] { return sessions() == most_sessions - 1; }));
  EXPECT_EQ(client.get("config-bounded-get", 1000).size(), 9u);
}

TEST_F(ferrycast_server, every_open_takes_a_session_identifier_even_a_refused_one) {
  dir.write("config-counted", "content");
  scripted_client client;
  EXPECT_EQ(client.get("config-counted", 1000), hex("00 00 01") + be16(data_port) + be32(7));
  EXPECT_EQ(client.get("unknown", 1000)[0], 0x81);
  EXPECT_EQ(client.put(unique("config-counted"), 3), hex("00 00 03") + be16(data_port));
  EXPECT_EQ(sessions(), 2u);
}

TEST_F(ferrycast_server, a_poll_before_any_data_lists_the_first_367_packets) {
  scripted_client client;
  const std::uint16_t session = session_of(client.put(unique("config-early-poll"), 400 * 1024));
  client.send(failures(session));
  std::vector<std::uint32_t> first(367);
  for (std::uint32_t i = 0; i < first.size(); ++i) first[i] = i;
  EXPECT_EQ(listed(client.receive(), session), first);
}

TEST_F(ferrycast_server, a_put_counts_each_packet_once_and_only_at_its_exact_length) {
  const std::string name = unique("config-exact");
  const bytes content = random_bytes(2500, 7);  // 1024 + 1024 + 452
  const auto piece = [&](std::size_t from, std::size_t length) {
    return bytes(content.begin() + static_cast<long>(from), content.begin() + static_cast<long>(from + length));
  };
  scripted_client client;
  const std::uint16_t session = session_of(client.put(name, 2500));
  client.send(data_packet(session, 1, piece(1024, 1024)));
  client.send(data_packet(session, 1, piece(1024, 1024)));  // again: written again, counted once
  client.send(data_packet(session, 2, piece(1024, 1024)));  // too long for the last packet
  client.send(data_packet(session, 0, piece(0, 1000)));     // too short
  client.send(data_packet(session, 3, piece(0, 452)));      // beyond the file
  client.send(be16(session) + hex("00 03 00 00"));          // cut short
  client.send(failures(session));
  EXPECT_THAT(listed(client.receive(), session), ElementsAre(0u, 2u));

  client.send(data_packet(session, 2, piece(2048, 452)));
  client.send(data_packet(session, 0, piece(0, 1024)));
  client.send(failures(session));
  EXPECT_THAT(listed(client.receive(), session), IsEmpty());
  EXPECT_TRUE(eventually([&] { return !received().empty(); }));
  EXPECT_THAT(received(), ElementsAre(applied{name, content}));

  // A poll repeated because the answer got lost gets the same answer; the
  // file is not applied twice.
  client.send(data_packet(session, 1, piece(1024, 1024)));
  client.send(failures(session));
  EXPECT_THAT(listed(client.receive(), session), IsEmpty());
  EXPECT_THAT(received(), ElementsAre(applied{name, content}));
  client.send(terminate(session));
  EXPECT_TRUE(eventually([&] { return sessions() == 0; }));
}

TEST_F(ferrycast_server, a_terminated_put_deletes_its_temporary_file) {
  const std::string name = unique("config-abandoned");
  scripted_client client;
  const std::uint16_t session = session_of(client.put(name, 5000));
  client.send(data_packet(session, 0, bytes(1024, 0x5A)));
  EXPECT_EQ(temporary_files(name).size(), 1u);
  client.send(terminate(session));
  EXPECT_TRUE(eventually([&] { return sessions() == 0; }));
  EXPECT_THAT(temporary_files(name), IsEmpty());
  EXPECT_THAT(received(), IsEmpty());
}

TEST_F(ferrycast_server, a_get_polls_a_silent_client_three_times_a_second_apart_then_gives_up) {
  const bytes content = random_bytes(1500, 3);
  dir.write("config-polled", std::string(content.begin(), content.end()));
  scripted_client client;
  const std::uint16_t session = session_of(client.get("config-polled", 10000));
  EXPECT_EQ(client.receive(), data_packet(session, 0, bytes(content.begin(), content.begin() + 1024)));
  EXPECT_EQ(client.receive(), data_packet(session, 1, bytes(content.begin() + 1024, content.end())));

  std::vector<clock_type::time_point> polls;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client.receive(), failures(session)) << "poll " << i;
    polls.push_back(clock_type::now());
  }
  for (int i = 1; i < 3; ++i) {
    const auto gap = polls[i] - polls[i - 1];
    EXPECT_GT(gap, 800ms);
    EXPECT_LT(gap, 2s);
  }
  EXPECT_EQ(client.receive(2500ms), std::nullopt) << "a fourth poll";

  // Given up, but still there for a late list from the client.
  EXPECT_EQ(sessions(), 1u);
  client.send(failures_rsp(session, {1}));
  EXPECT_EQ(client.receive(), data_packet(session, 1, bytes(content.begin() + 1024, content.end())));
  EXPECT_EQ(client.receive(), failures(session));
  client.send(failures_rsp(session, {}));
  EXPECT_TRUE(eventually([&] { return sessions() == 0; }));
}

TEST_F(ferrycast_server, datagrams_from_another_address_or_port_are_dropped) {
  scripted_client client;
  scripted_client other_port;
  scripted_client other_address(server_address);
  const std::uint16_t session = session_of(client.put(unique("config-foreign"), 2048));
  for (scripted_client* stranger : {&other_port, &other_address}) {
    stranger->send(data_packet(session, 0, bytes(1024, 0xEE)));
    stranger->send(failures(session));
  }
  client.send(failures(session));
  EXPECT_THAT(listed(client.receive(), session), ElementsAre(0u, 1u));
  // The server answers in order: the strangers' polls were handled first.
  EXPECT_TRUE(other_port.idle());
  EXPECT_TRUE(other_address.idle());

  dir.write("config-foreign-get", std::string(3000, 'g'));
  const std::uint16_t get_session = session_of(client.get("config-foreign-get", 1));  // 8.6 s per packet
  other_address.send(failures_rsp(get_session, {}));
  other_address.send(terminate(get_session));
  client.send(failures(session));  // answered after the strangers' datagrams
  EXPECT_THAT(listed(client.receive(), session), ElementsAre(0u, 1u));
  EXPECT_EQ(sessions(), 2u);
  client.send(terminate(get_session));
  EXPECT_TRUE(eventually([&] { return sessions() == 1; }));
}

TEST_F(ferrycast_server, a_silent_session_goes_after_the_idle_time_out_with_its_temporary_file) {
  set_idle_timeout("1");
  const std::string name = unique("config-vanished");
  scripted_client client;
  const std::uint16_t session = session_of(client.put(name, 5000));
  client.send(data_packet(session, 0, bytes(1024, 0x11)));
  dir.write("config-vanished-get", std::string(100, 'v'));
  session_of(client.get("config-vanished-get", 1000));
  EXPECT_EQ(sessions(), 2u);
  EXPECT_EQ(temporary_files(name).size(), 1u);
  // The get's polls keep it for their three seconds, then both are gone.
  EXPECT_TRUE(eventually([&] { return sessions() == 0; }, 10s));
  EXPECT_THAT(temporary_files(name), IsEmpty());

  // A transfer that takes longer than the time-out but never pauses that
  // long is not disturbed: about 2.5 s, a packet every 100 ms.
  fc::client_settings slow;
  slow.v2.rate = (1024 * 8 + 384) * 10;
  const bytes content = random_bytes(25 * 1024, 9);
  fc::put_file(1, server_address, name, content, slow);
  EXPECT_TRUE(eventually([&] { return !received().empty(); }));
  EXPECT_THAT(received(), ElementsAre(applied{name, content}));
  // Finished, it waits a second for a repeated poll, then goes too.
  EXPECT_TRUE(eventually([&] { return sessions() == 0; }));
}

TEST_F(ferrycast_server, names_with_a_registered_tag_go_to_its_handler) {
  memory_handler memory;
  loop.call([&] { server->add_handler("mem:", memory); });
  memory.files["mem:served"] = random_bytes(3000, 5);
  EXPECT_EQ(get_item("mem:served", 3000), memory.files["mem:served"]);

  const bytes content = random_bytes(5000, 6);
  put_item("x-mem:kept", content);
  EXPECT_EQ(loop.call([&] { return memory.files["x-mem:kept"]; }), content);
  EXPECT_THAT(received(), IsEmpty());

  scripted_client client;
  EXPECT_EQ(client.get("mem:absent", 1000), hex("81") + text("unexpected: no content available"));
  EXPECT_EQ(client.put("mem:refused", 10), hex("81") + text("No storage"));
  loop.call([&] { server->set_default_handler(nullptr); });
  EXPECT_EQ(client.put(unique("config-untagged"), 10), hex("81") + text("Invalid tag specified!"));
}

TEST_F(ferrycast_server, a_put_ends_for_its_client_only_once_the_file_went_to_its_handler) {
  // What the client asks next then finds the file where it went (a get of
  // it, say), however late the main thread would have come to it.
  unhurried_handler unhurried;
  loop.call([&] { server->add_handler("slow:", unhurried); });
  const bytes content = random_bytes(3000, 9);
  put_item("slow:kept", content);
  EXPECT_TRUE(unhurried.kept_when_heard());
  EXPECT_EQ(loop.call([&] { return unhurried.files["slow:kept"]; }), content);
}

TEST_F(ferrycast_server, a_get_whose_content_cannot_be_read_stops_and_goes_when_idle) {
  set_idle_timeout("1");
  memory_handler memory;
  loop.call([&] { server->add_handler("mem:", memory); });
  scripted_client client;
  session_of(client.get("mem:unreadable", 100000));
  EXPECT_EQ(client.receive(1500ms), std::nullopt) << "neither data nor polls";
  EXPECT_TRUE(eventually([&] { return sessions() == 0; }));
}

TEST_F(ferrycast_server, an_lzma_package_is_unpacked_into_its_items) {
  // Built by xz, which the tests use as the independent LZMA encoder.
  const bytes part = random_bytes(4000, 8);
  const bytes stream = be32(2) + with_length("config-a") + be32(3) + text("one") + with_length("config-b") +
                       be32(static_cast<std::uint32_t>(part.size())) + part;
  const std::string plain = dir.write("package", std::string(stream.begin(), stream.end()));
  const program_result xz = run_program({"xz", "--format=lzma", "-c", plain});
  ASSERT_EQ(xz.status, 0);
  put_item("lzma", text(xz.output));
  EXPECT_TRUE(eventually([&] { return received().size() == 2; }));
  EXPECT_THAT(received(), ElementsAre(applied{"config-a", text("one")}, applied{"config-b", part}));

  loop.call([&] { items->received.clear(); });
  put_item("pack", be32(1) + with_length("config-c") + be32(2) + text("ok"));
  EXPECT_TRUE(eventually([&] { return !received().empty(); }));
  EXPECT_THAT(received(), ElementsAre(applied{"config-c", text("ok")}));
}

TEST_F(ferrycast_server, a_package_that_cannot_be_unpacked_is_reported_and_applies_nothing) {
  const event_recorder events;
  // Two files announced, the second cut short.
  const std::string first = unique("config-a");
  const std::string second = unique("config-b");
  put_item("pack",
           be32(2) + with_length(first) + be32(3) + text("one") + with_length(second) + be32(100) + text("short"));
  // Read as a header, this text states a dictionary of 518 MiB.
  put_item("lzma", text("not an lzma stream at all"));
  EXPECT_TRUE(eventually([&] { return events.events().size() == 2; }));
  EXPECT_THAT(events.events(),
              ElementsAre("1/4 Upload of \"pack\" not applied: underflow",
                          "1/4 Upload of \"lzma\" not applied: unable to allocate buffers for lzma decompress"));
  EXPECT_THAT(received(), testing::IsEmpty());
  EXPECT_THAT(temporary_files(first), testing::IsEmpty());
  EXPECT_THAT(temporary_files(second), testing::IsEmpty());
}

// Drops a fifth of the datagrams to and from the data port as they arrive
// in this namespace.
class lossy_network {
 public:
  lossy_network() {
    require_private_network();
    nft("add table ip tarv_loss");
    nft("add chain ip tarv_loss input { type filter hook input priority 0; policy accept; }");
    nft("add rule ip tarv_loss input udp dport " + std::to_string(data_port) +
        " numgen random mod 100 < 20 counter drop");
    nft("add rule ip tarv_loss input udp sport " + std::to_string(data_port) +
        " numgen random mod 100 < 20 counter drop");
  }
  lossy_network(const lossy_network&) = delete;
  lossy_network& operator=(const lossy_network&) = delete;
  ~lossy_network() { run_program({"nft", "delete", "table", "ip", "tarv_loss"}); }

  // Datagrams the rules dropped so far.
  unsigned long dropped() const {
    const std::string rules = run_program({"nft", "list", "table", "ip", "tarv_loss"}).output;
    unsigned long total = 0;
    for (std::size_t at = 0; (at = rules.find("packets ", at)) != std::string::npos; at += 8) {
      total += std::stoul(rules.substr(at + 8));
    }
    return total;
  }

 private:
  static void nft(const std::string& command) {
    if (run_program({"nft", command}).status != 0) throw std::runtime_error("nft failed: " + command);
  }
};

TEST_F(ferrycast_server, transfers_complete_through_a_fifth_lost) {
  if (!nftables_available()) GTEST_SKIP() << "no nftables in this kernel: cannot make a lossy link";
  const lossy_network loss;
  // Polls and silences as the client counts them, with room for a few
  // lost in a row.
  fast.v2.wait = 500ms;
  fast.v2.attempts = 10;
  const std::string name = unique("config-lossy");
  const bytes content = random_bytes(200000, 11);
  put_item(name, content);
  EXPECT_TRUE(eventually([&] { return !received().empty(); }));
  EXPECT_THAT(received(), ElementsAre(applied{name, content}));

  dir.write("config-lossy-get", std::string(content.begin(), content.end()));
  EXPECT_EQ(get_item("config-lossy-get", content.size()), content);
  EXPECT_GT(loss.dropped(), 20u);
}

}  // namespace
