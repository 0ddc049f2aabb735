// Packet streams: every encoding against its bytes, and the rule that a read
// or write that does not fit leaves the position where it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include <fcntl.h>

#include <string>

#include "common/io/buffered_file_input.h"
#include "common/io/error.h"
#include "common/io/file_stream.h"
#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "tests/support/scratch_dir.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using io::packet::input_stream;
using io::packet::output_stream;

// The two functions never meet: write is checked against expected, and read_back is fed expected
// rather than the output of write. A mistake made alike in both directions, such as a swapped byte
// order, therefore still fails.
struct encoding_case {
  const char* name;
  std::function<void(output_stream&)> write;
  std::function<void(input_stream&)> read_back;  // asserts the value read
  bytes expected;
};

class encodings : public testing::TestWithParam<encoding_case> {};

TEST_P(encodings, write_gives_bytes_and_reads_back) {
  const encoding_case& c = GetParam();
  // Larger than the longest encoding in the table, which takes 8 bytes (the double, or the length
  // field and four letters of the text). A case longer than 32 bytes would throw overflow instead
  // of comparing.
  std::uint8_t buffer[32];
  output_stream out(buffer, sizeof buffer);
  c.write(out);
  EXPECT_EQ(bytes(out.data().begin(), out.data().end()), c.expected);

  input_stream in(c.expected.data(), c.expected.size());
  c.read_back(in);
  // Nothing left over proves that the read took the whole encoding, not just enough of it to get
  // the right value.
  EXPECT_EQ(in.remaining(), 0u);
}

// Integers go out most significant byte first, so 0x1234 gives 12 34 and -123456789, which is
// 0xF8A432EB, gives F8 A4 32 EB. The double goes the other way round: 1.0 is 0x3FF0000000000000
// and its bytes end in F0 3F. Text is a four-byte length followed by the characters, with no
// terminator. The name of a case becomes part of the test's name, so it must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    packet, encodings,
    testing::Values(encoding_case{"u8",
                                  [](auto& o) { o.template write<std::uint8_t>(0xAB); },
                                  [](auto& i) { EXPECT_EQ(i.template read<std::uint8_t>(), 0xAB); },
                                  {0xAB}},
                    encoding_case{"i8",
                                  [](auto& o) { o.template write<std::int8_t>(-2); },
                                  [](auto& i) { EXPECT_EQ(i.template read<std::int8_t>(), -2); },
                                  {0xFE}},
                    encoding_case{"bool_true",
                                  [](auto& o) { o.template write<bool>(true); },
                                  [](auto& i) { EXPECT_TRUE(i.template read<bool>()); },
                                  {0x01}},
                    encoding_case{"u16",
                                  [](auto& o) { o.template write<std::uint16_t>(0x1234); },
                                  [](auto& i) { EXPECT_EQ(i.template read<std::uint16_t>(), 0x1234); },
                                  {0x12, 0x34}},
                    encoding_case{"i16",
                                  [](auto& o) { o.template write<std::int16_t>(-2); },
                                  [](auto& i) { EXPECT_EQ(i.template read<std::int16_t>(), -2); },
                                  {0xFF, 0xFE}},
                    encoding_case{"u32",
                                  [](auto& o) { o.template write<std::uint32_t>(0x01020304); },
                                  [](auto& i) { EXPECT_EQ(i.template read<std::uint32_t>(), 0x01020304u); },
                                  {0x01, 0x02, 0x03, 0x04}},
                    encoding_case{"i32",
                                  [](auto& o) { o.template write<std::int32_t>(-123456789); },
                                  [](auto& i) { EXPECT_EQ(i.template read<std::int32_t>(), -123456789); },
                                  {0xF8, 0xA4, 0x32, 0xEB}},
                    encoding_case{"double_little_endian",
                                  [](auto& o) { o.template write<double>(1.0); },
                                  [](auto& i) { EXPECT_EQ(i.template read<double>(), 1.0); },
                                  {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
                    encoding_case{"text",
                                  [](auto& o) { o.write_text("TARV"); },
                                  [](auto& i) { EXPECT_EQ(i.read_text(), "TARV"); },
                                  {0, 0, 0, 4, 'T', 'A', 'R', 'V'}},
                    encoding_case{"empty_text",
                                  [](auto& o) { o.write_text(""); },
                                  [](auto& i) { EXPECT_EQ(i.read_text(), ""); },
                                  {0, 0, 0, 0}},
                    encoding_case{"ipv4",
                                  [](auto& o) { o.write_ipv4(net::ipv4(192, 168, 0, 1)); },
                                  [](auto& i) { EXPECT_EQ(i.read_ipv4(), net::ipv4(192, 168, 0, 1)); },
                                  {192, 168, 0, 1}},
                    encoding_case{"ethernet",
                                  [](auto& o) {
                                    o.write_ethernet({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
                                  },
                                  [](auto& i) {
                                    // The parentheses around the expected address keep the
                                    // preprocessor from taking the commas inside the braces as
                                    // separators of macro arguments.
                                    EXPECT_EQ(i.read_ethernet(), (net::ethernet{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
                                  },
                                  {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}}),
    [](const auto& info) { return std::string(info.param.name); });

// Writing true gives 0x01, so 0x7F is a value the writer does not produce; the reader must compare
// with zero, not with one.
TEST(input_stream, bool_reads_any_nonzero_byte_as_true) {
  const std::uint8_t data[] = {0x00, 0x7F};
  input_stream in(data, sizeof data);
  EXPECT_FALSE(in.read<bool>());
  EXPECT_TRUE(in.read<bool>());
}

// The same two calls as on a packet stream, with the bytes reversed: 0x1234 gives 34 12, and -2,
// which is 0xFFFFFFFE, gives FE FF FF FF. Together they fill the six bytes exactly, so this also
// covers a write that ends on the last byte.
TEST(little_endian_stream, integers_least_significant_first) {
  std::uint8_t buffer[6];
  io::little_endian::output_stream out(buffer, sizeof buffer);
  out.write<std::uint16_t>(0x1234);
  out.write<std::int32_t>(-2);
  EXPECT_THAT(bytes(out.data().begin(), out.data().end()), testing::ElementsAre(0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF));
  io::little_endian::input_stream in(buffer, sizeof buffer);
  EXPECT_EQ(in.read<std::uint16_t>(), 0x1234);
  EXPECT_EQ(in.read<std::int32_t>(), -2);
}

// Every read that needs more than is left throws underflow and moves nothing.
TEST(input_stream, short_reads_underflow_and_keep_position) {
  // Each entry needs at least four bytes where three are left. The text fails on its own four-byte
  // length field, before any character is looked at.
  const std::vector<std::pair<const char*, std::function<void(input_stream&)>>> reads = {
      {"u32", [](auto& i) { i.template read<std::uint32_t>(); }},
      {"double", [](auto& i) { i.template read<double>(); }},
      {"ethernet", [](auto& i) { i.read_ethernet(); }},
      {"bytes",
       [](auto& i) {
         std::uint8_t b[4];
         i.read_bytes(b, 4);
       }},
      {"skip", [](auto& i) { i.skip(4); }},
      {"sub_stream", [](auto& i) { i.sub_stream(4); }},
      {"text_length_field", [](auto& i) { i.read_text(); }},
  };
  const std::uint8_t data[] = {0xAA, 0xBB, 0xCC};
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    // A new stream for each entry, so that a position moved by one failing read cannot hide or
    // cause a failure in the next.
    input_stream in(data, sizeof data);
    EXPECT_THROW(read(in), io::underflow);
    EXPECT_EQ(in.remaining(), 3u);
    // The count alone would not show where the stream stands; reading the first byte again proves
    // that it is still at the start.
    EXPECT_EQ(in.read<std::uint8_t>(), 0xAA);
  }
}

// The length field itself can be read here, but it announces 5 characters and 4 follow. The
// failure must also undo the reading of the length, so 8 bytes remain and not 4.
TEST(input_stream, text_longer_than_rest_underflows_without_moving) {
  const std::uint8_t data[] = {0, 0, 0, 5, 'a', 'b', 'c', 'd'};
  input_stream in(data, sizeof data);
  EXPECT_THROW(in.read_text(), io::underflow);
  EXPECT_EQ(in.remaining(), sizeof data);
}

TEST(input_stream, sub_stream_covers_next_bytes_and_parent_moves_past) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  input_stream in(data, sizeof data);
  // The sub-stream takes 1, 2, 3 and the parent goes on at 4. From here each has its own position,
  // so the order in which the two are read does not matter.
  input_stream sub = in.sub_stream(3);
  EXPECT_EQ(in.remaining(), 2u);
  EXPECT_EQ(in.read<std::uint8_t>(), 4);
  EXPECT_EQ(sub.read<std::uint16_t>(), 0x0102);
  EXPECT_EQ(sub.read<std::uint8_t>(), 3);
  // The sub-stream ends at its own third byte, although the underlying data goes on with 4 and 5.
  EXPECT_THROW(sub.read<std::uint8_t>(), io::underflow);
}

// A match consumes the byte and a mismatch does not. After the first call takes 'D', the second
// finds 'A', throws, and leaves it to be read, hence the one byte remaining.
TEST(input_stream, expect_compares_one_byte) {
  const std::uint8_t data[] = {'D', 'A'};
  input_stream in(data, sizeof data);
  in.expect<unsigned char>('D');
  try {
    in.expect<unsigned char>('D');
    FAIL() << "expected_value not thrown";
  } catch (const expected_value<unsigned char>& e) {
    EXPECT_STREQ(e.what(), "Expected D but found A instead.");
  }
  EXPECT_EQ(in.remaining(), 1u);
}

TEST(output_stream, writes_that_do_not_fit_overflow_and_keep_position) {
  // With one of four bytes used, three are free. The integer and the raw bytes need 4, the double
  // 8, the address 6, and the text 4 for its length plus 2 for its letters, so none of them fits.
  const std::vector<std::pair<const char*, std::function<void(output_stream&)>>> writes = {
      {"u32", [](auto& o) { o.template write<std::uint32_t>(1); }},
      {"double", [](auto& o) { o.template write<double>(1.0); }},
      {"text", [](auto& o) { o.write_text("ab"); }},
      {"ethernet", [](auto& o) { o.write_ethernet({}); }},
      {"bytes",
       [](auto& o) {
         const std::uint8_t b[4]{};
         o.write_bytes(b, 4);
       }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    std::uint8_t buffer[4] = {};
    output_stream out(buffer, sizeof buffer);
    // One byte goes in first so that the position to be kept is not zero; a stream that fell back
    // to its start after a failure would be noticed.
    out.write<std::uint8_t>(0x11);
    EXPECT_THROW(write(out), io::overflow);
    EXPECT_EQ(out.written(), 1u);
    // The stream stays usable after an overflow: this byte lands right behind 0x11, with no gap
    // and no trace of the refused write.
    out.write<std::uint8_t>(0x22);
    EXPECT_THAT(bytes(out.data().begin(), out.data().end()), testing::ElementsAre(0x11, 0x22));
  }
}

TEST(output_stream, place_holders_are_patched_in_place) {
  std::uint8_t buffer[8];
  output_stream out(buffer, sizeof buffer);
  // Reserving moves the position past the field and returns a handle for filling it later, when
  // the value is known. The count takes offset 0, the length offsets 1 and 2, and 0xBEEF follows
  // at 3 and 4.
  auto count = out.reserve<std::uint8_t>();
  auto length = out.reserve<std::uint16_t>();
  out.write<std::uint16_t>(0xBEEF);
  // Patched in the reverse order of reservation, after later data was written: set goes by the
  // place it remembers and does not move the stream's position.
  length.set(0x0102);
  count.set(7);
  EXPECT_THAT(bytes(out.data().begin(), out.data().end()), testing::ElementsAre(7, 0x01, 0x02, 0xBE, 0xEF));

  // A reservation obeys the rule for writes: two bytes do not fit in one, so it throws and takes
  // nothing.
  std::uint8_t one_byte[1];
  output_stream tight(one_byte, sizeof one_byte);
  EXPECT_THROW(tight.reserve<std::uint16_t>(), io::overflow);
  EXPECT_EQ(tight.written(), 0u);

  // A default-constructed place holder belongs to no stream, so set has nowhere to write and must
  // throw instead of touching memory.
  io::packet::place_holder<std::uint16_t> never_reserved;
  try {
    never_reserved.set(1);
    FAIL() << "patching an unreserved place holder did not fail";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "null place_holder dereferenced!");
  }
}

TEST(output_stream, sub_stream_and_truncate) {
  std::uint8_t buffer[6] = {};
  output_stream out(buffer, sizeof buffer);
  // The parent skips these two bytes at once, so the 9 goes to offset 2 even though it is written
  // before the sub-stream fills offsets 0 and 1.
  output_stream sub = out.sub_stream(2);
  out.write<std::uint8_t>(9);
  sub.write<std::uint16_t>(0x0A0B);
  // Three bytes of the buffer are still free, but the sub-stream is bounded by its own two. A
  // third would overwrite the parent's 9.
  EXPECT_THROW(sub.write<std::uint8_t>(0), io::overflow);
  EXPECT_THAT(bytes(out.data().begin(), out.data().end()), testing::ElementsAre(0x0A, 0x0B, 9));
  // Takes the end back to one byte; the five after it count as free again, the sub-stream's second
  // byte among them.
  out.truncate(1);
  EXPECT_EQ(out.written(), 1u);
  EXPECT_EQ(out.remaining(), 5u);
}

}  // namespace

// Reads of every size across the buffer's edges, one as large as the buffer
// (straight to its destination), and a read past the end.
TEST(buffered_file_input, exact_reads_across_the_buffer_give_the_file_in_order) {
  tarv::testing::scratch_dir dir;
  std::string content;
  // The characters run from '0' to 'z' and repeat after 75, which is no multiple of the 8-byte
  // buffer, so a block delivered twice or out of place changes the text.
  for (int i = 0; i < 100; ++i) content += static_cast<char>('0' + i % 75);
  io::binary::file_stream file(dir.write("package", content), O_RDONLY);
  io::binary::buffered_file_input in(file, 8);
  std::string read_back;
  // The sizes add up to 47. The first two stay within one buffer of 8, the 7 runs from offset 4 to
  // 11 and crosses its edge, 8 equals the buffer, 20 exceeds it, and 0 must neither fail nor move
  // the position.
  for (const std::size_t count : {1u, 3u, 7u, 8u, 2u, 20u, 5u, 0u, 1u}) {
    std::string piece(count, '\0');
    in.read(piece.data(), count);
    read_back += piece;
  }
  EXPECT_EQ(read_back, content.substr(0, read_back.size()));
  // The other 53 bytes in one read, which ends exactly at the end of the file and must not
  // underflow.
  std::string rest(content.size() - read_back.size(), '\0');
  in.read(rest.data(), rest.size());
  EXPECT_EQ(read_back + rest, content);
  char more;
  EXPECT_THROW(in.read(&more, 1), io::underflow);
}
