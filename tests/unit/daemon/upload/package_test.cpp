// Packages and LZMA-compressed packages unpacked into temporary files: the
// files in order and closed, refused names, truncated input, and the
// compressed length kept exactly, with streams from three encoders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/io/error.h"
#include "daemon/upload/package.h"
#include "daemon/upload/socket_lzma_decoder_stream.h"
#include "daemon/upload/upload_limits.h"
#include "tests/support/byte_source.h"
#include "tests/support/bytes.h"
#include "tests/support/lzma_package.h"

namespace {

using namespace tarv::testing;
using testing::HasSubstr;
using testing::StartsWith;

// Builds packages in memory, feeds them through a byte_source to unpack or unpack_lzma, and
// compares the received_list with the files that went in. The source's counters show where reading
// stopped and that it went in small pieces, which matters because further data can follow a
// package on the same stream. The compressed round trips run once for each encoder. The failure
// tests check the exception, and several also check how many files the list still holds; the
// temporary files go when the list does.
bytes content_of(const kvnd::received_file& file) {
  io::binary::file_stream in = file.open();
  bytes content(static_cast<std::size_t>(in.size()));
  in.read(content.data(), content.size());
  return content;
}

// The i / 7 term shifts the sequence every seven bytes. With seed 13 it repeats only after 1757
// bytes instead of 251, so a lost or doubled 1024-byte piece changes the content.
bytes pattern_bytes(std::size_t size, unsigned seed) {
  bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * seed + i / 7) % 251);
  return data;
}

// An empty file stands between two others to show that a size of zero does not upset the order.
// The last one is far larger than the 1024 bytes the tests allow for one read, so it has to arrive
// in many pieces.
const package_files sample_files = {
    {"service-areas", text("#sam2\n1,0,1,2,3,0,1,\"a\",\"\",0\n")},
    {"empty", {}},
    {"modem-config-3", pattern_bytes(70000, 13)},
};

void expect_files(kvnd::received_list& list, const package_files& expected) {
  // The sizes must agree before expected is indexed below. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(list[i].name(), expected[i].first);
    EXPECT_THAT(list[i].path(), StartsWith("/tmp/" + expected[i].first + "-"));
    EXPECT_EQ(content_of(list[i]), expected[i].second);
  }
}

TEST(unpack, every_file_in_order_in_a_temporary_file_of_its_own) {
  byte_source in(package_stream(sample_files));
  std::vector<std::string> paths;
  {
    kvnd::received_list list;
    kvnd::unpack(in, list);
    expect_files(list, sample_files);
    // The paths are copied out because the list, and the files with it, end with this block.
    for (const auto& file : list) paths.push_back(file.path());
    EXPECT_LE(in.largest, 1024u);
  }
  for (const auto& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

TEST(unpack, refused_names) {
  struct name_case {
    std::string name;
    const char* message;
  };
  // With 250 characters the name itself is short enough, but "/tmp/" and the dash already make the
  // path 5 + 250 + 1 = 256. A name of 256 characters fails with a different message.
  const name_case cases[] = {
      {"service/areas", "invalid file name"},
      {std::string(250, 'n'), "invalid file name"},  // the path would pass 255 characters
      {std::string(256, 'n'), "invalid name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    byte_source in(package_stream({{"first", text("ok")}, {c.name, text("data")}}));
    kvnd::received_list list;
    try {
      kvnd::unpack(in, list);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
    // The good file ahead of the refused one stays in the list; the refused one never enters it.
    EXPECT_EQ(list.size(), 1u);
  }
}

TEST(unpack, a_package_cut_short_fails_and_leaves_no_file_behind) {
  const bytes whole = package_stream(sample_files);
  std::string kept;
  {
    // The last 100 bytes belong to the 70000-byte file, so the two files before it are complete
    // and only the third is cut.
    byte_source in(bytes(whole.begin(), whole.end() - 100));
    kvnd::received_list list;
    EXPECT_THROW(kvnd::unpack(in, list), io::underflow);
    ASSERT_EQ(list.size(), 2u) << "the files complete before the cut";
    kept = list[0].path();
    EXPECT_TRUE(std::filesystem::exists(kept));
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

struct encoder_case {
  const char* name;
  std::function<bytes(const bytes&)> encode;
};

class lzma_unpack : public testing::TestWithParam<encoder_case> {};

TEST_P(lzma_unpack, reads_exactly_the_stated_length_in_small_pieces) {
  const bytes compressed = GetParam().encode(package_stream(sample_files));
  const bytes trailer = text("next operation");
  byte_source in(compressed + trailer);
  kvnd::received_list list;
  kvnd::unpack_lzma(static_cast<std::uint32_t>(compressed.size()), in, list);
  expect_files(list, sample_files);
  // Not one byte of the trailer may be taken, or whoever reads the stream next would start in the
  // wrong place.
  EXPECT_EQ(in.consumed, compressed.size());
  EXPECT_LE(in.largest, 1024u);
}

TEST_P(lzma_unpack, extra_bytes_inside_the_stated_length_are_drained) {
  // The padding counts towards the stated length. The decoder has all its files before it gets
  // there, yet the rest must still be read off so that the source stands at "next".
  const bytes compressed = GetParam().encode(package_stream(sample_files)) + bytes(5000, 0xEE);
  byte_source in(compressed + text("next"));
  kvnd::received_list list;
  kvnd::unpack_lzma(static_cast<std::uint32_t>(compressed.size()), in, list);
  expect_files(list, sample_files);
  EXPECT_EQ(in.consumed, compressed.size());
}

TEST_P(lzma_unpack, a_stated_length_too_short_fails_within_it) {
  const bytes compressed = GetParam().encode(package_stream(sample_files));
  byte_source in(compressed);
  kvnd::received_list list;
  // The source holds the whole stream, so the failure must come from the stated length and not
  // from running out of input.
  const auto stated = static_cast<std::uint32_t>(compressed.size() / 2);
  try {
    kvnd::unpack_lzma(stated, in, list);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "unable to read all data required!");
  }
  EXPECT_LE(in.consumed, stated);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(encoders, lzma_unpack,
                         testing::Values(encoder_case{"liblzma", &lzma_alone},
                                         encoder_case{"editor_form", &lzma_known_size},
                                         encoder_case{"xz_program", &xz_lzma}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(lzma_unpack_failures, invalid_properties) {
  bytes compressed = lzma_alone(package_stream(sample_files));
  // This byte packs the three values as (pb * 5 + lp) * 9 + lc, which is at most (4 * 5 + 4) * 9 +
  // 8 = 224, so 255 stands for no valid combination.
  compressed[0] = 0xFF;  // lc, lp and pb out of range
  byte_source in(compressed);
  kvnd::received_list list;
  try {
    kvnd::unpack_lzma(static_cast<std::uint32_t>(compressed.size()), in, list);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "unable to decode lzma properties");
  }
}

TEST(lzma_unpack_failures, corrupt_data) {
  bytes compressed = lzma_alone(package_stream(sample_files));
  // The damage starts well past the 13-byte header, so the properties still decode and the failure
  // comes from the compressed data.
  for (std::size_t i = 40; i < compressed.size(); i += 7) compressed[i] ^= 0x5A;
  byte_source in(compressed);
  kvnd::received_list list;
  EXPECT_THROW(kvnd::unpack_lzma(static_cast<std::uint32_t>(compressed.size()), in, list), std::runtime_error);
  EXPECT_LE(in.consumed, compressed.size());
}

// The header's dictionary size (bytes 1 to 4, little-endian) set to size;
// the stream after it is the encoder's.
bytes stating_dictionary(bytes stream, std::uint32_t size) {
  // The lowest byte goes first and size moves down by eight bits each round: (16u << 20) + 1 is
  // 0x01000001 and is written as 01 00 00 01.
  for (std::size_t i = 1; i <= 4; ++i, size >>= 8) stream[i] = static_cast<std::uint8_t>(size);
  return stream;
}

TEST(lzma_unpack_failures, a_dictionary_beyond_the_editors_is_refused_before_it_is_allocated) {
  struct dictionary_case {
    std::uint32_t size;
    bool taken;
  };
  // Exactly 16 MiB is still taken and one byte more is refused, which pins the limit from both
  // sides.
  const dictionary_case cases[] = {
      {16u << 20, true}, {(16u << 20) + 1, false}, {24u << 20, false}, {0xFFFFFFFFu, false}};
  for (const dictionary_case& c : cases) {
    SCOPED_TRACE(c.size);
    const bytes compressed = stating_dictionary(lzma_known_size(package_stream(sample_files)), c.size);
    byte_source in(compressed + text("next"));
    kvnd::received_list list;
    if (c.taken) {
      kvnd::unpack_lzma(static_cast<std::uint32_t>(compressed.size()), in, list);
      expect_files(list, sample_files);
      continue;
    }
    try {
      kvnd::unpack_lzma(static_cast<std::uint32_t>(compressed.size()), in, list);
      ADD_FAILURE() << "accepted";
    } catch (const kvnd::upload_refusal& failure) {
      EXPECT_STREQ(failure.what(), "unable to allocate buffers for lzma decompress");
    }
    EXPECT_TRUE(list.empty());
  }
}

TEST(unpack, a_file_beyond_the_largest_item_is_refused_before_it_is_read) {
  // Built by hand: the file count, then for each file the name length, the name, the size and the
  // data. It stops just before the size of the second file.
  const bytes head = be32(2) + be32(5) + text("first") + be32(2) + text("ok") + be32(6) + text("second");
  byte_source in(head + be32(kvnd::largest_item + 1) + bytes(1000, 0x41));
  kvnd::received_list list;
  try {
    kvnd::unpack(in, list);
    ADD_FAILURE() << "accepted";
  } catch (const kvnd::upload_refusal& failure) {
    EXPECT_STREQ(failure.what(), "Invalid file size!");
  }
  // The head is 29 bytes and the size field 4, so reading stops at 33, with the 1000 bytes after
  // it untouched.
  EXPECT_EQ(in.consumed, head.size() + 4) << "nothing of it read";
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
