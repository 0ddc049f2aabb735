// The modem configuration text of a service area: the converter chunk with
// its "C1" extra, the modem chunks, and the reading rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "editor/document/tarv_document.h"
#include "editor/exchange/converter_extra.h"
#include "editor/exchange/modem_config_text.h"
#include "tests/support/bytes.h"
#include "tests/support/failure_of.h"
#include "tests/support/private_tmpdir.h"

namespace {

using editor::bytes;
using editor::converter_profile;
using editor::tarv_document;
using tarv::testing::failure_of;

// Writes a service area's converter profile and modem rows as text and reads such text back into a
// document. A "#ModemType:" line opens a chunk: type -1 holds the converter profile as hex in the
// "C1" extra, and the other types hold modem content that is stored as it stands. Reading works
// chunk by chunk, so a failure keeps what earlier chunks stored. The fixture's helpers run both
// directions against one document and one area id.
bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

constexpr std::int64_t id = 4;

// Holds a new document per test, with helpers that write the area to a string, read it from one,
// and list its stored rows as type and text.
class modem_text_test : public testing::Test {
 protected:
  modem_text_test() { doc.create_new(); }
  std::string written() {
    std::ostringstream out;
    editor::write_modem_config_text(doc, id, out);
    return out.str();
  }
  void read(const std::string& text) {
    std::istringstream in(text);
    editor::read_modem_config_text(doc, id, in);
  }
  std::vector<std::pair<int, std::string>> configs() {
    std::vector<std::pair<int, std::string>> seen;
    doc.for_each_modem_config(id, [&](int type, std::span<const std::uint8_t> content) {
      seen.emplace_back(type, std::string(content.begin(), content.end()));
    });
    return seen;
  }

  // Declared before doc, so it is constructed first and destroyed after the document is gone.
  tarv::testing::private_tmpdir tmp;
  tarv_document doc;
};

TEST_F(modem_text_test, nothing_enabled_and_no_configs_write_nothing) {
  doc.put_converter(id, {});
  EXPECT_EQ(written(), "");
}

TEST_F(modem_text_test, reference_power_alone) {
  converter_profile profile;
  profile.tdm_reference_power_enabled = 1;
  doc.put_converter(id, profile);
  // The flag byte 04 announces the reference power alone. F830 is the default of -2000 as a 16-bit
  // two's complement number: 65536 - 2000 = 63536.
  EXPECT_EQ(written(), "#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n");
}

TEST_F(modem_text_test, every_block_and_the_modem_chunks) {
  converter_profile profile;
  profile.tdm_reference_power = -150;
  profile.tdm_reference_power_enabled = 1;
  profile.up = {1, 500000000, 1200000000, 14250000000, 1};
  profile.down = {0, 250000000, 70000000, 12750000000, 1};
  doc.put_converter(id, profile);
  // Type 2 is stored before type 0 to show that the text is ordered by type and not by insertion.
  // The row of the neighbouring area must not appear.
  doc.put_modem_config(id, editor::mdx80, text_bytes("C=3\n"));
  doc.put_modem_config(id, editor::mdx30, text_bytes("A=1\nB=2\n"));
  doc.put_modem_config(id + 1, editor::mdx50, text_bytes("other area\n"));
  // Flag byte 07 is up (1), down (2) and reference power (4). A side takes 24 bytes: flags,
  // bandwidth, IF reference and RF reference, the last two with 8 bytes. Its flags are written
  // with 6 added in, so 1 becomes 7 and 0 becomes 6. In the up block 1DCD6500 is 500000000, and
  // the closing FF6A is -150.
  EXPECT_EQ(written(),
            "#ModemType:-1\n"
            "SK_REG_EXTRA#C1=C107"
            "000000071DCD65000000000047868C0000000003515DBE80"
            "000000060EE6B28000000000042C1D8000000002F7F58F80"
            "FF6A\n"
            "#ModemType:0\nA=1\nB=2\n"
            "#ModemType:2\nC=3\n");
}

TEST_F(modem_text_test, round_trip_through_another_area) {
  converter_profile profile;
  profile.up = {1, 500000000, 1200000000, 14250000000, 1};
  profile.down.enabled = 1;
  doc.put_converter(id, profile);
  doc.put_modem_config(id, editor::mdx50, text_bytes("SK_NETWORK_ID#0=7\n"));
  const std::string text = written();
  // Rows and profile are cleared first, so whatever is found afterwards must have come from the
  // text.
  doc.delete_modem_configs(id);
  doc.put_converter(id, {});
  read(text);

  // The spectral inversion survives; the extra's two fixed flag bits come back with it.
  converter_profile expected = profile;
  expected.up.flags = 7;
  expected.down.flags = 6;
  EXPECT_EQ(doc.get_converter(id), expected);
  EXPECT_EQ(configs(), (std::vector<std::pair<int, std::string>>{{1, "SK_NETWORK_ID#0=7\n"}}));
  // Writing again gives the same text, because adding the two fixed bits to 7 or 6 changes
  // nothing.
  EXPECT_EQ(written(), text);
}

TEST_F(modem_text_test, chunks_are_stored_by_type) {
  // Blank lines and comments inside a chunk are kept as content. A type that is not a number
  // counts as 0, so the last chunk replaces the A=1 stored just before it.
  read(
      "ignored before any header\n"
      "#ModemType: 2\nC=1\n\n# comment\n"
      "#ModemType:0\r\nA=1\r\n"
      "#ModemType:junk\nZ=0\n");
  EXPECT_EQ(configs(), (std::vector<std::pair<int, std::string>>{{0, "Z=0\n"}, {2, "C=1\n\n# comment\n"}}));
  EXPECT_TRUE(doc.dirty());
}

TEST_F(modem_text_test, one_chunk_type_keeps_the_others) {
  doc.put_modem_config(id, editor::mdx30, text_bytes("A\n"));
  doc.put_modem_config(id, editor::mdx50, text_bytes("B\n"));
  doc.put_modem_config(id, editor::mdx80, text_bytes("C\n"));
  read("#ModemType:1\nNEW=1\n");
  EXPECT_EQ(configs(), (std::vector<std::pair<int, std::string>>{{0, "A\n"}, {1, "NEW=1\n"}, {2, "C\n"}}));
}

TEST_F(modem_text_test, converter_chunk_without_c1_resets_the_profile) {
  converter_profile profile;
  profile.tdm_reference_power_enabled = 1;
  profile.up.enabled = 1;
  profile.up.bandwidth = 1;
  doc.put_converter(id, profile);
  // A chunk of type -1 starts from a default profile. Neither line fills it: the first has the key
  // C2, and the second has a C1 value under another name.
  read("#ModemType:-1\nSK_REG_EXTRA#C2=C2FF\nOTHER=C104F830\n");
  EXPECT_EQ(doc.get_converter(id), converter_profile{});
}

TEST_F(modem_text_test, extra_decoding) {
  // Spaces around the name and the value are accepted. Lower-case hex digits are fine after the C1
  // prefix, where fc18 is -1000, but a lower-case prefix makes the line count as some other extra.
  read("#ModemType:-1\n SK_REG_EXTRA#C1 = c104fc18 \n");
  converter_profile expected;
  expected.tdm_reference_power = -1000;
  expected.tdm_reference_power_enabled = 1;
  EXPECT_NE(doc.get_converter(id), expected) << "a value must begin with upper-case C1";

  read("#ModemType:-1\n SK_REG_EXTRA#C1 = C104fc18 \n");
  EXPECT_EQ(doc.get_converter(id), expected);

  // Flags of 0 leave what the lines before set.
  read("#ModemType:-1\nSK_REG_EXTRA#C1=C104FC18\nSK_REG_EXTRA#C1=C100\n");
  EXPECT_EQ(doc.get_converter(id), expected);
}

struct bad_extra_case {
  const char* name;
  const char* value;
};

class bad_extras : public modem_text_test, public testing::WithParamInterface<bad_extra_case> {};

TEST_P(bad_extras, fail_as_invalid_hex_data) {
  doc.put_modem_config(id, editor::mdx30, text_bytes("kept\n"));
  EXPECT_EQ(failure_of([&] { read(std::string("#ModemType:-1\nSK_REG_EXTRA#C1=") + GetParam().value + "\n"); }),
            "invalid hex data");
  EXPECT_EQ(doc.get_converter(id), converter_profile{});
  // The failing converter chunk leaves the modem row of type 0 alone.
  EXPECT_EQ(configs(), (std::vector<std::pair<int, std::string>>{{0, "kept\n"}}));
}

// The flag byte decides how many bytes must follow. C104 needs two and F8 is one; C101 needs 24
// and gets 8; C102 needs 24 and gets none. C1 alone lacks even the flag byte.
INSTANTIATE_TEST_SUITE_P(read_modem_config_text, bad_extras,
                         testing::Values(bad_extra_case{"odd_length", "C104F83"}, bad_extra_case{"not_hex", "C104F8G0"},
                                         bad_extra_case{"no_flags", "C1"},
                                         bad_extra_case{"reference_power_cut", "C104F8"},
                                         bad_extra_case{"up_block_cut", "C101000000071DCD6500"},
                                         bad_extra_case{"down_block_missing", "C102"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(modem_text_test, chunk_size_limit) {
  std::string chunk = "#ModemType:0\n";
  for (int i = 0; i < 63; ++i) chunk += std::string(255, 'x') + "\n";
  // 63 lines of 256 bytes: a line of 253 more reaches the limit exactly.
  read(chunk + std::string(253, 'y') + "\n");
  // 63 * 256 = 16128, and the last line adds 253 characters and its line end, which makes 16382.
  // One byte more overruns the buffer.
  EXPECT_EQ(doc.get_modem_config(id, 0).size(), 63u * 256 + 254);
  EXPECT_EQ(failure_of([&] { read(chunk + std::string(254, 'y') + "\n"); }), "chunk buffer overrun");
}

TEST_F(modem_text_test, chunks_before_a_failure_stay) {
  // The chunk of type 1 is complete and stored once the next header arrives, before the bad extra
  // is decoded.
  EXPECT_EQ(failure_of([&] { read("#ModemType:1\nB=1\n#ModemType:-1\nSK_REG_EXTRA#C1=C1\n"); }), "invalid hex data");
  EXPECT_EQ(configs(), (std::vector<std::pair<int, std::string>>{{1, "B=1\n"}}));
}

TEST_F(modem_text_test, lines_of_at_most_256_characters_are_read) {
  // The limit counts the characters without the line end.
  read("#ModemType:0\n" + std::string(256, 'x') + "\n");
  EXPECT_EQ(configs(), (std::vector<std::pair<int, std::string>>{{0, std::string(256, 'x') + "\n"}}));
  EXPECT_EQ(failure_of([&] { read("#ModemType:0\n" + std::string(257, 'x') + "\n"); }),
            "modem configuration line too long");
}

}  // namespace
