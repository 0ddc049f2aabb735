// The editor's transfers against scripted unit services on real sockets (in
// a private network namespace, 10.77.0.2 playing the unit): the command
// port (version query, log reads and clears, with the type of service each
// datagram carries) and the TCP stream service (a configuration upload
// captured and decoded by xz, refusals and unexpected answers).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "common/io/input_stream.h"
#include "common/io/socket_stream.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/transaction.h"
#include "common/net/socket.h"
#include "editor/document/tarv_document.h"
#include "editor/transfer/configuration_transfer.h"
#include "editor/transfer/log_download.h"
#include "editor/transfer/stream_session.h"
#include "editor/transfer/unit_commands.h"
#include "editor/transfer/unit_position.h"
#include "tests/support/bytes.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ElementsAre;
using testing::HasSubstr;

const net::ipv4 unit(10, 77, 0, 2);

bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
// The high half goes first, so 1000000 (0x000F4240) becomes 00 0F 42 40.
bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// A reply frame with these results.
bytes reply(const std::vector<bytes>& results) {
  // After the two fixed bytes come a one-byte count and then each result behind its own two-byte
  // length: a single result of 80 makes 00 44 01 00 01 80. The count is cut to a byte, so a script
  // must stay below 256 results.
  bytes frame = hex("00 44") + bytes{static_cast<std::uint8_t>(results.size())};
  for (const bytes& r : results) frame = frame + be16(static_cast<unsigned>(r.size())) + r;
  return frame;
}

// The unit's command port: answers each request with what the script says
// (nothing: silence), and keeps the requests with their type of service.
class scripted_command_port {
 public:
  struct request {
    bytes frame;
    // Stays -1 when the datagram came without a type of service control message, which keeps "not
    // reported" apart from a real 0.
    int type_of_service;
  };
  using script = std::function<std::optional<bytes>(const bytes& frame)>;

  // The socket is bound before the thread starts and before the constructor returns. A request
  // sent straight afterwards therefore waits in the socket's queue even if serve() is not yet
  // polling.
  explicit scripted_command_port(script answer) : answer_(std::move(answer)) {
    socket_.open();
    socket_.bind({unit, kvnd::multicommand::command_port});
    // IP_RECVTOS makes the kernel attach the type of service byte to each received datagram as
    // control data. Without it the loop in serve() would find none and each request would be
    // recorded with -1.
    const int on = 1;
    ::setsockopt(socket_.fd(), IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
    thread_ = std::thread([this] { serve(); });
  }
  ~scripted_command_port() {
    // The thread sees the flag after at most one poll interval of about 20 ms, or after the answer
    // in hand. It must be joined here, before the socket, the mutex and the list it uses are
    // destroyed.
    running_ = false;
    thread_.join();
  }

  // Returns a copy taken under the lock, since the serving thread may append while a test is still
  // looking at the list.
  std::vector<request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (running_) {
      pollfd watched{socket_.fd(), POLLIN, 0};
      // The short timeout brings the loop back to running_ when no request comes. A timeout (0)
      // and an error (-1) are both simply tried again.
      if (::poll(&watched, 1, 20) != 1) continue;
      std::uint8_t buffer[2048];
      char control[64];
      sockaddr_in from{};
      iovec part{buffer, sizeof buffer};
      // The fields are filled by position: sender address, data part, control buffer, flags.
      // recvmsg writes the sender into `from`, which is where the answer goes.
      msghdr message{&from, sizeof from, &part, 1, control, sizeof control, 0};
      const ssize_t size = ::recvmsg(socket_.fd(), &message, 0);
      if (size < 0) continue;
      int tos = -1;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        // On receipt the kernel delivers this value as a single byte, hence the plain dereference
        // of the data pointer.
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS) tos = *CMSG_DATA(c);
      }
      const bytes frame(buffer, buffer + size);
      {
        std::lock_guard lock(mutex_);
        // The request is stored before the answer is sent. A client that has its reply can then
        // rely on requests() already holding what it asked.
        requests_.push_back({frame, tos});
      }
      // The script runs outside the lock, on this thread. An empty optional sends nothing, which
      // is how a test plays a silent unit.
      if (const auto answer = answer_(frame)) socket_.send_to(*answer, net::endpoint::from_sockaddr(from));
    }
  }

  script answer_;
  net::udp_socket socket_;
  std::atomic<bool> running_{true};
  std::mutex mutex_;
  std::vector<request> requests_;
  std::thread thread_;
};

// A unit of version 2 for the upload's version query.
std::optional<bytes> current_unit(const bytes&) { return reply({hex("00 00 00 00 02"), hex("80 05 01 01 01")}); }

// The unit's stream service for one connection, run by a script.
class scripted_stream_service {
 public:
  using script = std::function<void(io::network::socket_stream& stream)>;

  // Listening begins before the thread starts, so a client may connect as soon as the constructor
  // returns; the connection waits in the backlog until it is accepted.
  explicit scripted_stream_service(script run) {
    listener_.open();
    // Tests bind this same port again and again, and a connection closed a moment ago may still
    // linger in TIME_WAIT. Without address reuse the next bind could fail.
    listener_.set_reuse_address(true);
    listener_.bind({unit, kvnd::multicommand::stream_service_port});
    listener_.listen(1);
    thread_ = std::thread([this, run = std::move(run)] {
      pollfd watched{listener_.fd(), POLLIN, 0};
      // If nobody connects within 10 seconds the thread ends by itself. join() then returns false
      // and failure() is empty, which tells this case from a script that threw.
      if (::poll(&watched, 1, 10000) != 1) return;
      net::tcp_socket connection = listener_.accept();
      io::network::socket_stream stream(connection);
      // An exception leaving a thread's function would terminate the whole test program, so it is
      // kept as text for the test to print.
      try {
        run(stream);
        // Set after the script returns, so it means that the script finished and not merely that a
        // client connected. A failed EXPECT inside the script does not throw and leaves this true.
        connected_ = true;
      } catch (const std::exception& failure) {
        failure_ = failure.what();
      }
    });
  }
  ~scripted_stream_service() { join(); }

  // Whether the script ran to its end; what stopped it otherwise.
  bool join() {
    // May be called more than once: the test calls it for the result and the destructor calls it
    // again. The result and the failure text are plain members without a lock, so they are to be
    // read after this join.
    if (thread_.joinable()) thread_.join();
    return connected_;
  }
  const std::string& failure() const { return failure_; }

 private:
  net::tcp_socket listener_;
  bool connected_ = false;
  std::string failure_;
  std::thread thread_;
};

std::uint32_t read_u32(io::network::socket_stream& stream) {
  std::uint8_t field[4];
  stream.read(field, 4);
  return io::packet::input_stream(field, 4).read<std::uint32_t>();
}
std::uint8_t read_u8(io::network::socket_stream& stream) {
  std::uint8_t b = 0;
  stream.read(&b, 1);
  return b;
}
// A name travels as a four-byte length followed by its characters without a terminator: "lzma" is
// 00 00 00 04 and then four letters.
std::string read_name(io::network::socket_stream& stream) {
  std::string name(read_u32(stream), '\0');
  stream.read(name.data(), name.size());
  return name;
}
void write(io::network::socket_stream& stream, const bytes& data) { stream.write(data.data(), data.size()); }

// Gives the same answer to every box and keeps each as "title: text", so a test can check what was
// asked, in which order, or that nothing was.
class answering final : public editor::questions {
 public:
  explicit answering(editor::answer with) : with_(with) {}
  editor::answer ask(const editor::message& box) override {
    asked.push_back(std::string(box.title) + ": " + std::string(box.text));
    return with_;
  }
  bool save(editor::tarv_document&) override { return true; }
  std::vector<std::string> asked;

 private:
  editor::answer with_;
};

class recorded_view final : public editor::log_download_view {
 public:
  void items_downloaded(std::uint32_t count) override { counts.push_back(count); }
  void bytes_received(std::uint64_t, std::uint64_t) override {}
  // A cancel_after of 0 never cancels. With 1 the answer turns true once the first count has been
  // reported, that is, after the first batch.
  bool cancelled() override { return cancel_after != 0 && counts.size() >= cancel_after; }
  std::vector<std::uint32_t> counts;
  std::size_t cancel_after = 0;
};

// Marking is on unless a test turns it off. The log tests use that default, so the type of service
// of 0 they find shows that log commands ignore the setting.
editor::communication_settings over_tcp(bool marking = true) {
  editor::communication_settings settings;
  settings.address = unit;
  settings.rate = 0;
  settings.mark_type_of_service = marking;
  return settings;
}

// ---- version query ----

struct version_case {
  const char* what;
  std::vector<bytes> results;
  std::optional<std::int32_t> version;
  // Null when a version is expected; otherwise the exact text of the exception.
  const char* failure;
};

TEST(unit_version, is_read_from_command_200_or_else_from_24) {
  // A usable first result is a zero status and a four-byte version, so 00 00 00 00 02 is version
  // 2. In the second case the first result is a bare 80 and the version comes from the second
  // result. In the last case only two bytes follow the status where four are needed, hence the
  // underflow.
  const std::vector<version_case> cases = {
      {"200 answered", {hex("00 00 00 00 02"), hex("80 05 01 01 01")}, 2, nullptr},
      {"only 24 answered", {hex("80"), hex("80 04 02 01 01")}, 1, nullptr},
      {"neither answered as a unit does",
       {hex("81 00"), hex("00 01 02 03 04")},
       std::nullopt,
       "10.77.0.2 is not a TARV device."},
      {"a result shorter than its version", {hex("00 00 02")}, std::nullopt, "underflow"},
  };
  for (const version_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a port of its own. Its destructor releases the address at the end of the pass,
    // so the next case can bind it.
    scripted_command_port port([&](const bytes&) { return reply(c.results); });
    if (c.version) {
      EXPECT_EQ(editor::query_unit_version(unit, true), *c.version);
    } else {
      try {
        editor::query_unit_version(unit, true);
        ADD_FAILURE() << "no failure";
      } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), c.failure);
      }
    }
    const auto requests = port.requests();
    ASSERT_EQ(requests.size(), 1u) << "one attempt";
    // One request carries both commands: a count of 2, then 0xC8 (200) and 0x18 (24), each with a
    // two-byte length of zero. The fallback therefore costs no second round trip.
    EXPECT_EQ(requests[0].frame, hex("00 43 02 C8 00 00 18 00 00"));
    EXPECT_EQ(requests[0].type_of_service, 0xC0);
  }
}

TEST(unit_version, a_silent_unit_times_out_after_5_seconds) {
  scripted_command_port port([](const bytes&) { return std::nullopt; });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(editor::query_unit_version(unit, false), kvnd::multicommand::timeout);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Bounds the wait on both sides: giving up early fails the test as much as waiting too long.
  EXPECT_NEAR(waited, 5.0, 0.3);
  // A single datagram in the whole 5 seconds shows that the query is not sent again while it
  // waits.
  ASSERT_EQ(port.requests().size(), 1u);
  EXPECT_EQ(port.requests()[0].type_of_service, 0) << "marking off";
}

// ---- the vessel's position ----

TEST(vessel_position, is_read_from_the_status_report_and_the_antenna_statistics) {
  // After a zero status come longitude and latitude in millionths of a degree, here 1 degree east
  // and 2 degrees south. The negative value travels in two's complement, so -2000000 is FF E1 7B
  // 80.
  const bytes report = hex("00") + be32(1000000) + be32(static_cast<std::uint32_t>(-2000000)) + be32(90000000);
  // The error text is the last field, behind its own length; an empty text makes that length zero.
  const auto statistics = [](std::uint32_t polls, std::uint32_t errors, const std::string& error) {
    return hex("00") + be32(polls) + be32(errors) + be32(static_cast<std::uint32_t>(error.size())) + text(error);
  };
  struct position_case {
    const char* what;
    std::vector<bytes> results;
    std::optional<editor::vessel_position> position;
    const char* failure;
  };
  // The error text, and not the error count, decides whether the position is current: 5 polls with
  // 1 error and no text is current, while 5 with 2 and "timeout" is last known. When the errors
  // equal the polls, 3 of 3, no poll succeeded and there is no position at all.
  const std::vector<position_case> cases = {
      {"current", {report, statistics(5, 1, "")}, editor::vessel_position{1000000, -2000000, 90000000, true}, nullptr},
      {"last known",
       {report, statistics(5, 2, "timeout")},
       editor::vessel_position{1000000, -2000000, 90000000, false},
       nullptr},
      {"never polled", {report, statistics(3, 3, "timeout")}, std::nullopt, nullptr},
      {"report refused",
       {hex("81") + text("ACU not configured"), statistics(5, 1, "")},
       std::nullopt,
       "ACU not configured"},
      {"statistics unknown",
       {report, hex("80") + text("This device does not support requested multi-command (230)")},
       std::nullopt,
       "This device does not support requested multi-command (230)"},
  };
  for (const position_case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted_command_port port([&](const bytes&) { return reply(c.results); });
    try {
      EXPECT_EQ(editor::query_vessel_position(unit, false), c.position);
      // Reached when the query returned normally, so a case that names a failure text fails here.
      EXPECT_EQ(c.failure, nullptr) << "no failure";
    } catch (const std::exception& failure) {
      ASSERT_NE(c.failure, nullptr) << failure.what();
      EXPECT_STREQ(failure.what(), c.failure);
    }
    const auto requests = port.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Both commands go in one request, 0xED (237) and 0xE6 (230), again with no parameters. The
    // second is the number quoted in the "does not support" message above.
    EXPECT_EQ(requests[0].frame, hex("00 43 02 ED 00 00 E6 00 00"));
  }
}

// ---- logs by the read commands ----

bytes event_wire(std::uint32_t i) {
  const std::string text_of = "event " + std::to_string(i);
  // The time is 1000 + i seconds, so record 0 is 00:16:40 and record 44 is 00:17:24. Both code
  // bytes are i % 5, which walks through five severities and categories: record 44 has code 4 for
  // each, shown as Info and Config.
  return be32(1000 + i) + bytes{static_cast<std::uint8_t>(i % 5), static_cast<std::uint8_t>(i % 5)} +
         be32(static_cast<std::uint32_t>(text_of.size())) + text(text_of);
}

// The read-events command over a log of `size` records.
std::optional<bytes> read_events(const bytes& frame, std::uint32_t size) {
  io::packet::input_stream in(frame);
  // Skips the two fixed bytes, the command count, the command byte and its two-byte length; the
  // parameters, start and count, follow.
  in.skip(6);
  const auto start = in.read<std::uint32_t>();
  const auto count = in.read<std::uint32_t>();
  std::uint32_t n = 0;
  bytes records;
  // Stops at the end of the log or at the requested count, whichever comes first. Of 45 records a
  // read of 20 from 40 yields 5, and a read from beyond the end yields none. n counts what is
  // really sent.
  for (std::uint32_t i = start; i < size && n < count; ++i, ++n) records = records + event_wire(i);
  return reply({hex("00") + be32(n) + records});
}

TEST(log_download, reads_45_records_in_batches_of_20) {
  scripted_command_port port([](const bytes& frame) { return read_events(frame, 45); });
  private_tmpdir tmp;
  const std::string csv = tmp.dir().file("events.csv");
  recorded_view view;
  EXPECT_EQ(editor::download_event_log(over_tcp(), csv, view), editor::log_outcome::completed);

  std::vector<bytes> frames;
  for (const auto& r : port.requests()) {
    frames.push_back(r.frame);
    EXPECT_EQ(r.type_of_service, 0) << "log reads are not marked";
  }
  // Each read asks for a full 20 from where the last one ended, even the third, for which 5
  // records are left. That short batch tells the download that the log is finished, so there is no
  // fourth request.
  EXPECT_THAT(frames,
              ElementsAre(hex("00 43 01 E5 00 08") + be32(0) + be32(20), hex("00 43 01 E5 00 08") + be32(20) + be32(20),
                          hex("00 43 01 E5 00 08") + be32(40) + be32(20)));
  // The view is given running totals, not the size of each batch.
  EXPECT_THAT(view.counts, ElementsAre(20, 40, 45));
  const std::string lines = read_file(csv);
  EXPECT_TRUE(
      lines.starts_with("Time/Date, Severity Level, Category, Description\n"
                        "01/01/70 00:16:40, Fatal, System, event 0\n"
                        "01/01/70 00:16:41, Major, Map, event 1\n"));
  EXPECT_TRUE(lines.ends_with("01/01/70 00:17:24, Info, Config, event 44\n"));
  // One heading line and 45 records.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 46);
}

TEST(log_download, stops_after_the_batch_in_which_the_operator_cancelled) {
  scripted_command_port port([](const bytes& frame) { return read_events(frame, 45); });
  private_tmpdir tmp;
  const std::string csv = tmp.dir().file("events.csv");
  recorded_view view;
  view.cancel_after = 1;
  EXPECT_EQ(editor::download_event_log(over_tcp(), csv, view), editor::log_outcome::cancelled);
  EXPECT_EQ(port.requests().size(), 1u);
  const std::string lines = read_file(csv);
  // The batch in which the cancel came is still written whole: the heading and 20 records stay in
  // the file.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 21);
}

TEST(log_download, a_refused_read_fails_and_a_log_of_exactly_20_asks_once_more) {
  {
    // The unit's own text, "bad", is not passed on; the failure names the operation instead.
    scripted_command_port port([](const bytes&) { return reply({hex("81") + text("bad")}); });
    private_tmpdir tmp;
    recorded_view view;
    try {
      editor::download_tracking_log(over_tcp(), tmp.dir().file("t.csv"), view);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "read_log_entry failed");
    }
    // The tracking log has its own read command, 0xE1 where the event log uses 0xE5, with the same
    // two parameters.
    EXPECT_EQ(port.requests().at(0).frame, hex("00 43 01 E1 00 08") + be32(0) + be32(20));
  }
  // Binds the address that the port in the block above has just released; the two could not exist
  // side by side.
  scripted_command_port port([](const bytes& frame) { return read_events(frame, 20); });
  private_tmpdir tmp;
  recorded_view view;
  editor::download_event_log(over_tcp(), tmp.dir().file("e.csv"), view);
  // A full batch does not show whether the log goes on, so a second read follows from record 20.
  // It returns no records, and the view hears the unchanged total again.
  EXPECT_THAT(view.counts, ElementsAre(20, 20));
}

TEST(log_clear, asks_first_and_sends_its_command_unmarked) {
  scripted_command_port port([](const bytes&) { return reply({hex("00")}); });
  answering no(editor::answer::no);
  EXPECT_FALSE(editor::clear_event_log(over_tcp(), no));
  EXPECT_THAT(no.asked,
              ElementsAre("Clear Event Log: Do you want to delete all entries in the TARV System Event Log ?"));
  // Refusing the question must leave the unit untouched, so not a single datagram may have
  // arrived.
  EXPECT_TRUE(port.requests().empty());

  answering yes(editor::answer::yes);
  EXPECT_TRUE(editor::clear_event_log(over_tcp(), yes));
  EXPECT_TRUE(editor::clear_tracking_log(over_tcp(), yes));
  EXPECT_THAT(yes.asked,
              ElementsAre("Clear Event Log: Do you want to delete all entries in the TARV System Event Log ?",
                          "Clear Event Log: Do you want to delete all entries in the TARV Tracking Log ?"));
  const auto requests = port.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The clear commands take no parameters: 0xE4 for the event log and 0xE0 for the tracking log.
  EXPECT_EQ(requests[0].frame, hex("00 43 01 E4 00 00"));
  EXPECT_EQ(requests[1].frame, hex("00 43 01 E0 00 00"));
  EXPECT_EQ(requests[0].type_of_service, 0);
}

// ---- the stream service ----

struct empty_document {
  // Declared before the document, so the directory exists when the document is constructed and is
  // removed after the document is gone.
  private_tmpdir tmp;
  editor::tarv_document document;
  empty_document() { document.create_new(); }
};

TEST(configuration_upload, of_a_document_without_areas_sends_the_table_and_the_coordinated_areas) {
  scripted_command_port port(current_unit);
  // Filled by the service's thread. The test reads it after service.join(), which orders the two
  // accesses without a lock.
  bytes package;
  // The unit's half of an upload: the client sends 1 and the package name, the unit agrees with
  // 02, the client sends a length and the data, the unit confirms with 01, and the client ends
  // with 2.
  scripted_stream_service service([&](io::network::socket_stream& stream) {
    EXPECT_EQ(read_u8(stream), 1);
    EXPECT_EQ(read_name(stream), "lzma");
    write(stream, hex("02"));
    package.resize(read_u32(stream));
    stream.read(package.data(), package.size());
    write(stream, hex("01"));
    EXPECT_EQ(read_u8(stream), 2);
  });
  empty_document doc;
  editor::no_progress progress;
  answering ask(editor::answer::yes);
  editor::transfer_host host{progress, ask};
  EXPECT_TRUE(editor::upload_configuration(over_tcp(), doc.document, host));
  // Must hold before the package is looked at: a script that stopped early would leave it empty or
  // only partly filled.
  ASSERT_TRUE(service.join()) << service.failure();

  scratch_dir dir;
  const std::string path = dir.write("lzma", std::string(package.begin(), package.end()));
  const program_result decoded = run_program({"xz", "--format=lzma", "--decompress", "--stdout", path});
  // Even an empty document sends two files: the area table, which is then just its "#sam2"
  // heading, and the coordinated areas, eight bytes with no area in them.
  EXPECT_EQ(text(decoded.output), be32(2) + be32(13) + text("service-areas") + be32(5) + text("#sam2") + be32(17) +
                                      text("coordinated-areas") + be32(8) + hex("43 41 4D 01 00 00 00 00"));
  EXPECT_TRUE(ask.asked.empty());
}

TEST(configuration_upload, stops_before_sending_when_an_area_has_no_bounds_or_the_unit_is_old) {
  empty_document doc;
  editor::no_progress progress;
  answering ask(editor::answer::ok);
  editor::transfer_host host{progress, ask};
  {
    scripted_command_port port(current_unit);
    // The new area has no bounds yet. No stream service is running in this test, so the upload has
    // to fail before it tries to open a connection.
    doc.document.add_service_area();
    try {
      editor::upload_configuration(over_tcp(), doc.document, host);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "service bounds not found for specified service area");
    }
  }
  scripted_command_port port([](const bytes&) { return reply({hex("80"), hex("80 04 02 01 01")}); });
  // The document still holds the area without bounds, yet this call returns false and does not
  // throw. The unit's version is therefore checked before the files are gathered.
  EXPECT_FALSE(editor::upload_configuration(over_tcp(), doc.document, host));
  EXPECT_THAT(ask.asked, ElementsAre("Error: Cannot upload configuration to a down-rev TARV unit"));
}

TEST(stream_session, reports_the_units_refusals_and_odd_answers) {
  struct session_case {
    const char* what;
    bytes answer;  // to a download of "service-bounds-7"
    std::string failure;
  };
  // The first byte of an answer is its status: 00 is a refusal with a counted message, 02
  // announces counted data, 01 is completion. Completion is valid after data but not in place of
  // it. The last case promises 10 bytes and sends 3 before the script ends and the connection
  // closes.
  const std::vector<session_case> cases = {
      {"refused at once", hex("00") + be32(12) + text("invalid name"),
       "download of 'service-bounds-7' failed: invalid name"},
      {"refused after the data", hex("02") + be32(2) + text("ab") + hex("00") + be32(3) + text("odd"),
       "download of 'service-bounds-7' failed: odd"},
      {"done without data", hex("01"), "unexpected status response for transfer request"},
      {"a status of its own", hex("07"), "unexpected status response for transfer request"},
      {"closed in the middle of the data", hex("02") + be32(10) + text("abc"), "unexpected read size"},
  };
  for (const session_case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted_stream_service service([&](io::network::socket_stream& stream) {
      // A download begins with 0 where an upload begins with 1; the name follows in both.
      EXPECT_EQ(read_u8(stream), 0);
      EXPECT_EQ(read_name(stream), "service-bounds-7");
      write(stream, c.answer);
    });
    editor::no_progress progress;
    editor::download_list files;
    files.push_back(std::make_unique<editor::memory_download_file>("service-bounds-7", "Service Area Bounds 7"));
    try {
      editor::download_in_session(unit, true, files, progress);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      // The expected text is a std::string, so this compares characters and not pointers.
      EXPECT_EQ(failure.what(), c.failure);
    }
  }
}

}  // namespace
