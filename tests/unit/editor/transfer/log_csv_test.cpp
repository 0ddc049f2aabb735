// Log records as CSV lines: every name table, the position and modem
// groups of each modem model (status bytes laid out by hand), "N/A" rows,
// and the lines of records that cannot be shown.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/io/error.h"
#include "common/io/input_stream.h"
#include "editor/transfer/log_csv.h"
#include "editor/transfer/log_records.h"
#include "tests/support/bytes.h"

namespace {

using namespace tarv::testing;

// High byte first. The second cast keeps only the low eight bits, so 0x1234 becomes 12 34.
bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// Status bytes: n zero bytes with fields set at their positions.
class status {
 public:
  // Unset fields stay zero. The setters return the object, so that a test can take a complete
  // block and change one byte in it. Positions are not checked and must lie within the size.
  explicit status(std::size_t size) : bytes_(size, 0) {}
  status& byte(std::size_t at, std::uint8_t value) {
    bytes_[at] = value;
    return *this;
  }
  // A negative value is passed as its 16-bit pattern: -150 goes in as 0xFF6A and must come out of
  // the CSV as -150.
  status& u16(std::size_t at, std::uint16_t value) { return byte(at, value >> 8).byte(at + 1, value & 0xFF); }
  status& u32(std::size_t at, std::uint32_t value) { return u16(at, value >> 16).u16(at + 2, value & 0xFFFF); }
  const bytes& data() const { return bytes_; }

 private:
  bytes bytes_;
};

// A tracking record on the wire: the vessel at 6.43 W 49.5 N, satellite at
// 15 W, transmit allowed, the antenna blocked.
bytes tracking_wire(std::uint8_t flags, std::uint8_t model, const bytes& modem, std::uint32_t acu = 2) {
  // The offsets matter to tests that patch a record: flags 0, model 1, time 2, longitude 6,
  // latitude 10, two more 32-bit values, the satellite at 22, transmit at 26, antenna state at 27,
  // then the modem block's length at 31 and the block itself. The time of 86400 seconds is the
  // start of 2 January 1970.
  return bytes{flags, model} + be32(86400) + be32(static_cast<std::uint32_t>(-6430000)) + be32(49500000) +
         be32(90000000) + be32(0) + be32(static_cast<std::uint32_t>(-15000000)) + bytes{1} + be32(acu) +
         bytes{static_cast<std::uint8_t>(modem.size())} + modem;
}

std::string tracking_line(const bytes& wire) {
  io::packet::input_stream in(wire);
  const editor::tracking_record record = editor::read_tracking_record(in);
  // The length byte delimits the modem block, so a record is read to its end even if its model is
  // unknown or its block too short. Such trouble shows up only when the line is made.
  EXPECT_EQ(in.remaining(), 0u);
  return editor::tracking_csv_line(record);
}

const std::string day_two = "01/02/70 00:00:00";
// Ends in a comma and a space, so that the modem columns or the "N/A" ones can be appended
// directly.
const std::string position = "-6.430000,49.500000, 15.0W, true, Off-Antenna Blockage, ";

// MDX50: Tx QPSK 3/4 Turbo at 1 Mbit/s (symbol rate 666,666.67, rounded),
// carrier on; Rx BPSK 1/2 Viterbi, alarmed, EbNo 95 (locked).
status mdx50() {
  // In byte 2 the high half is the modulation and the low half the FEC rate, so 0x12 is QPSK at
  // 3/4. The symbol rate is the bit rate over bits per symbol times FEC rate: 1000000 / (2 x 3/4)
  // = 666666.67 for Tx, and 1000000 / (1 x 1/2) = 2000000 for Rx.
  return status(26)
      .byte(2, 0x12)
      .byte(3, 0x01)
      .byte(4, 0x12)
      .byte(5, 0x11)
      .u32(6, 1450000000)
      .u16(10, static_cast<std::uint16_t>(-150))
      .u32(12, 1000000)
      .u32(16, 1200000000)
      .u32(20, 1000000)
      .byte(25, 95);
}

// MDX30: Tx QPSK 3/4 TCM+RS at 1 Mbit/s (666,666.67, truncated), alarmed,
// carrier on; Rx 8PSK .95 Turbo at 3 Mbit/s, unlocked, EbNo -10.
status mdx30() {
  // The Rx side shows the truncation too: 3000000 / (3 x .95) = 1052631.58 is printed as
  // 1052.631KHz. The EbNo byte is signed, so 0xF6 is -10.
  return status(30)
      .byte(2, 0x94)
      .byte(3, 0x36)
      .byte(4, 0x65)
      .byte(5, 0x02)
      .u32(8, 950000000)
      .u16(12, 25)
      .u32(14, 1000000)
      .u32(20, 1750000000)
      .u32(24, 3000000)
      .byte(29, 0xF6);
}

// MDX80: Tx table entry 5 (modulation 8, rate .642), Rx entry 29
// (modulation 1, rate Unknown); bandwidths carried in the block.
status mdx80() {
  // The Tx and Rx table indexes are at 14 and 30. Each picks both a modulation and a rate, unlike
  // the other two models, which carry these separately.
  return status(45)
      .byte(8, 0x10)
      .byte(10, 0x01)
      .byte(13, 1)
      .byte(14, 5)
      .u32(15, 2000000000)
      .u32(19, 512000)
      .u32(23, 768000)
      .u16(27, static_cast<std::uint16_t>(-5))
      .byte(29, 1)
      .byte(30, 29)
      .u32(31, 1100000000)
      .u32(35, 30000000)
      .u32(39, 45000000)
      .u16(43, 87);
}

TEST(tracking_csv, each_modem_model_reads_its_own_status_layout) {
  // Flags of 3 ask for both groups, 1 for the position alone and 2 for the modem alone. The Rx
  // columns from the alarm onward are separated by a bare comma, the Tx ones by a comma and a
  // space; the comparison is exact, so the spacing counts.
  EXPECT_EQ(tracking_line(tracking_wire(3, 58, mdx50().data())),
            day_two + ", " + position +
                "1.450GHz, 666.667KHz, ok, Turbo, 3/4, QPSK, 1000000, -150, enabled, "
                "1.200GHz, 2000.000KHz, alarmed,Viterbi,1/2,BPSK,1000000,locked,95");
  EXPECT_EQ(tracking_line(tracking_wire(3, 52, mdx30().data())),
            day_two + ", " + position +
                "0.950GHz, 666.666KHz, alarmed, TCM+RS, 3/4, QPSK, 1000000, 25, enabled, "
                "1.750GHz, 1052.631KHz, ok,Turbo,.95,8PSK,3000000,unlocked,-10");
  EXPECT_EQ(tracking_line(tracking_wire(3, 59, mdx80().data())),
            day_two + ", " + position +
                "2.000GHz, 512.000KHz, alarmed, VersaFEC, .642, 8, 768000, -5, enabled, "
                "1.100GHz, 30000.000KHz, alarmed,DVB2,Unknown,1,45000000,locked,87");
}

TEST(tracking_csv, groups_without_valid_data_are_not_available) {
  // There are eighteen modem columns: seventeen with a separator, and a last one that ends in a
  // space with no comma.
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "N/A, ";
  EXPECT_EQ(tracking_line(tracking_wire(0, 58, {})), day_two + ", N/A, N/A, N/A, N/A, N/A, " + seventeen + "N/A ");
  EXPECT_EQ(tracking_line(tracking_wire(1, 58, {})), day_two + ", " + position + seventeen + "N/A ");
  // The two groups do not depend on each other: the modem columns are filled although the position
  // is not valid.
  EXPECT_THAT(tracking_line(tracking_wire(2, 59, mdx80().data())),
              testing::StartsWith(day_two + ", N/A, N/A, N/A, N/A, N/A, 2.000GHz, "));
}

TEST(tracking_csv, a_record_that_cannot_be_shown_says_why) {
  struct row {
    const char* what;
    bytes wire;
    std::string line;
  };
  const std::vector<row> rows = {
      {"modulation 6 has no symbol size", tracking_wire(3, 58, mdx50().byte(2, 0x62).data()),
       "Error: Unsupported Modulation"},
      {"FEC rate 9 is past the table", tracking_wire(3, 58, mdx50().byte(2, 0x19).data()),
       "Error: Unsupported FEC Rate(9)"},
      {"MDX30 has no FEC rate 8", tracking_wire(3, 52, mdx30().byte(2, 0x98).data()), "Error: Unsupported FEC Rate(8)"},
      {"status bytes shorter than the layout", tracking_wire(3, 58, status(10).data()), "Error: underflow"},
      {"a model without a layout ends after the position", tracking_wire(3, 60, mdx50().data()),
       day_two + ", " + position},
  };
  for (const row& r : rows) EXPECT_EQ(tracking_line(r.wire), r.line) << r.what;
}

TEST(tracking_csv, names_what_has_no_name_invalid) {
  // FEC type 7 and an MDX80 Tx table index past its end.
  const std::string mdx50_line = tracking_line(tracking_wire(2, 58, mdx50().byte(4, 0x17).data()));
  EXPECT_THAT(mdx50_line, testing::HasSubstr(", ok, (Invalid), 3/4, QPSK,"));
  // The index supplies the modulation and the rate together, so both are invalid. The bandwidth is
  // still printed, since this model carries it in the block.
  const std::string mdx80_line = tracking_line(tracking_wire(2, 59, mdx80().byte(14, 12).data()));
  EXPECT_THAT(mdx80_line, testing::HasSubstr(", VersaFEC, (Invalid), (Invalid), 768000,"));
}

TEST(tracking_csv, antenna_states_outside_the_table_are_clamped) {
  EXPECT_THAT(tracking_line(tracking_wire(1, 58, {}, 127)), testing::HasSubstr(", true, Off-Unspecified, N/A"));
  // Taken as a signed number this is -1, so it lands at the low end of the table and not at the
  // high end as 127 does.
  EXPECT_THAT(tracking_line(tracking_wire(1, 58, {}, 0xFFFFFFFF)), testing::HasSubstr(", true, ON-Tracking, N/A"));
}

TEST(tracking_csv, satellites_east_and_nowhere) {
  bytes east = tracking_wire(1, 58, {});
  const bytes position_19_2e = be32(19200000);
  // 22 is where tracking_wire puts the satellite position. Overwriting the four bytes in place
  // leaves the rest of the record as it was.
  std::copy(position_19_2e.begin(), position_19_2e.end(), east.begin() + 22);
  EXPECT_THAT(tracking_line(east), testing::HasSubstr(",49.500000, 19.2E, true"));
  bytes none = tracking_wire(1, 58, {});
  const bytes no_area = be32(0x80000000);
  std::copy(no_area.begin(), no_area.end(), none.begin() + 22);
  // The value is -2147483648 millionths of a degree. It gets no treatment of its own and is
  // printed like other western positions, rounded to one decimal.
  EXPECT_THAT(tracking_line(none), testing::HasSubstr(",49.500000, 2147.5W, true"));
}

TEST(tracking_csv, header_lists_every_column) {
  // Twenty-four names: the time, five for the position and eighteen for the modem, matching the
  // counts of "N/A" in the test above.
  EXPECT_EQ(editor::tracking_csv_header(),
            "Time/Date, Longitude, Latitude, Satellite Position, Tx Enable, ACU Status, Tx Frequency, Tx Bandwidth, "
            "Tx Alarmed, Tx FEC Type, Tx FEC Rate, Tx Modulation, Tx Bit Rate, Tx Power, Tx Carrier, Rx Frequency, "
            "Rx Bandwidth, Rx Alarmed, Rx FEC Type, Rx FEC Rate, Rx Modulation, Rx Bit Rate, Rx Locked, Rx EbNo");
}

TEST(event_csv, names_every_severity_and_category) {
  EXPECT_EQ(editor::event_csv_header(), "Time/Date, Severity Level, Category, Description");
  // 5 is the first value past the names and 200 lies far beyond. Severities out of range become
  // "N/A", whereas categories out of range fall back to "System".
  const std::vector<std::pair<std::uint8_t, std::string>> severities = {
      {0, "Fatal"}, {1, "Major"}, {2, "Minor"}, {3, "Warning"}, {4, "Info"}, {5, "N/A"}, {200, "N/A"}};
  const std::vector<std::pair<std::uint8_t, std::string>> categories = {
      {0, "System"}, {1, "Map"}, {2, "ACU"}, {3, "Modem"}, {4, "Config"}, {5, "System"}, {9, "System"}};
  for (const auto& [severity, name] : severities) {
    for (const auto& [category, category_name] : categories) {
      // 31536000 seconds are the 365 days of 1970, and 3723 are 1 hour, 2 minutes and 3 seconds.
      // The 8 is the length of the text that follows.
      const bytes wire = be32(31536000 + 3723) + bytes{severity, category} + be32(8) + text("Started.");
      io::packet::input_stream in(wire);
      EXPECT_EQ(editor::event_csv_line(editor::read_event_record(in)),
                "01/01/71 01:02:03, " + name + ", " + category_name + ", Started.");
    }
  }
}

// Descriptions with a comma, a quote or a line break are quoted as one
// field, the blank after the separator inside the quotes; others keep the
// row as it always was.
TEST(event_csv, quotes_only_the_fields_that_need_it) {
  const std::vector<std::pair<std::string, std::string>> descriptions = {
      {"Transmit Enabled, ACU Tracking", "\" Transmit Enabled, ACU Tracking\""},
      {"refused \"modem-config-5\"", "\" refused \"\"modem-config-5\"\"\""},
      {"two\nlines", "\" two\nlines\""},
      {"carriage\rreturn", "\" carriage\rreturn\""},
      {"Started.", " Started."},
      {"", " "},
  };
  for (const auto& [description, field] : descriptions) {
    const bytes wire =
        be32(31536000) + bytes{4, 0} + be32(static_cast<std::uint32_t>(description.size())) + text(description);
    io::packet::input_stream in(wire);
    const std::string line = editor::event_csv_line(editor::read_event_record(in));
    EXPECT_EQ(line, "01/01/71 00:00:00, Info, System," + field) << description;
  }
}

// The file the file transfer brings: the count, then the records, each
// handed over in turn; a file shorter than its count fails at the record
// that is cut, a count of zero reads nothing more.
TEST(log_file, counted_records_in_turn) {
  const bytes first = be32(100) + bytes{4, 0} + be32(8) + text("Started.");
  const bytes second = be32(160) + bytes{1, 2} + be32(2) + text("ok");
  std::vector<std::string> seen;
  const auto each = [&](io::packet::input_stream& in) { seen.push_back(editor::read_event_record(in).text); };
  EXPECT_EQ(editor::read_log_file(be32(2) + first + second + bytes{0xEE}, each), 2u);
  EXPECT_THAT(seen, testing::ElementsAre("Started.", "ok"));

  seen.clear();
  EXPECT_THROW(editor::read_log_file(be32(3) + first + second, each), io::underflow);
  EXPECT_THAT(seen, testing::ElementsAre("Started.", "ok"));
  EXPECT_EQ(editor::read_log_file(be32(0) + first, each), 0u);
  EXPECT_THROW(editor::read_log_file(bytes{0, 0, 1}, each), io::underflow);
}

}  // namespace
