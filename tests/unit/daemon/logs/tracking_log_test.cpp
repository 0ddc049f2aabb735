// The tracking log: its record in both forms, the read and clear commands,
// and the download file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "daemon/core/event.h"
#include "daemon/logs/tracking_log_manager.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/bytes.h"
#include "tests/support/dispatch.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace tarv::testing;
using kvnd::tracking_entry;

// Checks the tracking record byte by byte in its file and wire forms, then the log that stores
// such records. One builder makes records that differ in longitude and status length, and a helper
// turns them into wire bytes. The later tests build their expected replies and files with that
// helper, so they show order, counts and framing, while the byte layout itself is pinned only by
// the first test. Commands are dispatched straight to their handlers, without sockets, so all of
// it runs on the test's own thread.
tracking_entry sample(std::int32_t longitude, std::uint8_t status_bytes = 26) {
  tracking_entry e;
  e.flags = tracking_entry::position_valid | tracking_entry::modem_valid;
  e.modem_model = 58;
  e.time = 0x01020304;
  e.longitude = longitude;
  e.latitude = -2;
  e.heading = 90000000;
  e.satellite_position = -30000000;
  e.tx_allowed = true;
  e.acu_state = 127;
  e.status_length = status_bytes;
  for (std::uint8_t i = 0; i < status_bytes; ++i) e.modem_status[i] = i;
  return e;
}

bytes wire_of(const tracking_entry& e) {
  std::uint8_t buffer[tracking_entry::wire_size];
  io::packet::output_stream out(buffer, sizeof buffer);
  e.write_wire(out);
  // The stream's data is only what was written, so the result has the record's real length: 58
  // bytes for 26 status bytes, not the whole buffer.
  return bytes(out.data().begin(), out.data().end());
}

// The file form is little-endian with a fixed size; the wire form is big-endian and ends with the
// last status byte in use.
TEST(tracking_entry, file_and_wire_forms) {
  const tracking_entry e = sample(-1);
  std::uint8_t file[tracking_entry::size];
  io::little_endian::output_stream out(file, sizeof file);
  e.encode(out);
  // The encoder must fill the whole fixed size even with 26 status bytes, so that records in the
  // file stay equally long.
  EXPECT_EQ(out.remaining(), 0u);
  // The time 0x01020304 appears as 04 03 02 01 and the heading 90000000, 0x055D4A80, as 80 4A 5D
  // 05. The last byte, 1A, is the status length 26.
  EXPECT_EQ(to_hex(bytes(file, file + 32)),
            "03 3A 04 03 02 01 FF FF FF FF FE FF FF FF 80 4A 5D 05 00 00 00 00 80 3C 36 FE 01 7F 00 00 00 1A");
  io::little_endian::input_stream in(file, sizeof file);
  const tracking_entry back = tracking_entry::decode(in);
  // Compared through the wire form, which covers the header fields and the status bytes in use.
  EXPECT_EQ(wire_of(back), wire_of(e));

  const bytes wire = wire_of(e);
  ASSERT_EQ(wire.size(), 32u + 26u) << "an MDX50 record";
  // The same fields in the same order with their bytes turned round: the time is now 01 02 03 04
  // and the state 127 is 00 00 00 7F.
  EXPECT_EQ(to_hex(bytes(wire.begin(), wire.begin() + 32)),
            "03 3A 01 02 03 04 FF FF FF FF FF FF FF FE 05 5D 4A 80 00 00 00 00 FE 36 3C 80 01 00 00 00 7F 1A");
}

class tracking_log : public testing::Test {
 protected:
  // Nothing here stops the log again, so a test is free to do it, as the last one does.
  tracking_log() {
    params.set("TRACKING-FILE-PATH", 0, dir.file("tracking.log"));
    log.load({params, true});
    log.start();
  }
  scratch_dir dir;
  kvnd::parameter_set params;
  kvnd::upload_manager uploads;  // takes the transfer items
  kvnd::tracking_log_manager log;
};

TEST_F(tracking_log, read_command_walks_the_ring) {
  for (std::int32_t i = 1; i <= 3; ++i) log.append(sample(i));
  // Start -1 and count -1 ask for the newest record only. The reply has the status, 1 returned, 3
  // in total and the third record; the forward read below has no total.
  EXPECT_EQ(dispatch(code::read_tracking_records,
                     be32(static_cast<std::uint32_t>(-1)) + be32(static_cast<std::uint32_t>(-1))),
            hex("00") + be32(1) + be32(3) + wire_of(sample(3)));
  EXPECT_EQ(dispatch(code::read_tracking_records, be32(0) + be32(2)),
            hex("00") + be32(2) + wire_of(sample(1)) + wire_of(sample(2)));
}

TEST_F(tracking_log, clear_empties_the_log_and_records_an_event) {
  struct sink : kvnd::event_sink {
    std::vector<std::string> texts;
    // The text is only a view during the call, so it is copied into a string.
    void write(kvnd::severity, kvnd::category, std::string_view t) override { texts.emplace_back(t); }
  } events;
  kvnd::set_event_sink(&events);
  log.append(sample(1));
  EXPECT_EQ(dispatch(code::clear_tracking_log), hex("00"));
  // The sink is a local object and must be taken out before it is destroyed. The check before this
  // uses EXPECT, so a failure there cannot skip this line.
  kvnd::set_event_sink(nullptr);
  EXPECT_EQ(log.records().record_count(), 0u);
  // Exactly one text also shows that appending a record writes no event.
  EXPECT_THAT(events.texts, testing::ElementsAre("Clear Tracking Log command invoked."));
}

TEST_F(tracking_log, download_holds_the_count_and_every_record) {
  // This file stays open while the second download is made, so each call has to give a file of its
  // own.
  auto empty = log.download();
  EXPECT_EQ(empty.size(), 4);
  log.append(sample(1, 30));
  // Different status lengths give records of 62 and 77 bytes, so with the count the file has 143
  // bytes and a reader must go by each record's length.
  log.append(sample(2, 45));
  auto file = log.download();
  struct stat status {};
  ASSERT_EQ(::fstat(file.fd(), &status), 0);
  EXPECT_EQ(status.st_nlink, 0u);
  bytes content(static_cast<std::size_t>(file.size()));
  file.read(content.data(), content.size());
  EXPECT_EQ(content, be32(2) + wire_of(sample(1, 30)) + wire_of(sample(2, 45)));
}

// Unlike the event log, which keeps events until it opens again, this one throws back at the
// caller.
TEST_F(tracking_log, closed_log_refuses_records) {
  log.stop();
  EXPECT_THROW(log.append(sample(1)), posix::error);
}

}  // namespace
