// The upload package: the container's header as the unit reads it, and the
// content decoded by an independent decoder (xz) byte for byte.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/transfer/lzma_package.h"
#include "tests/support/bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace tarv::testing;

// The value goes out most significant byte first: 300000 is 0x000493E0 and becomes 00 04 93 E0.
// Bits above the 32nd are dropped.
bytes be32(std::size_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

bytes xz_decoded(const bytes& package) {
  scratch_dir dir;
  const std::string path = dir.write("lzma", std::string(package.begin(), package.end()));
  // The format is named so that xz takes the input as a bare .lzma stream. A failed exit status is
  // recorded without stopping the test, so the caller's comparison still runs.
  const program_result decoded = run_program({"xz", "--format=lzma", "--decompress", "--stdout", path});
  EXPECT_EQ(decoded.status, 0) << "xz could not read the package";
  return text(decoded.output);
}

class recorded_progress final : public editor::progress_view {
 public:
  void set_label(const std::string& text) override { labels.push_back(text); }
  void set_range(std::uint64_t total) override { range = total; }
  void set_position(std::uint64_t done) override { position = done; }
  std::vector<std::string> labels;
  std::uint64_t range = 0;
  std::uint64_t position = 0;
};

TEST(upload_package, is_an_lzma_alone_file_of_the_files_in_order) {
  // A file that does not compress, to cross the encoder's own blocks.
  bytes noise(300000);
  std::uint32_t x = 1;
  // The unsigned product wraps at 32 bits, so the seed of 1 gives the same bytes in every run.
  // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly; the first
  // byte is 0xC6.
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
  std::vector<std::unique_ptr<editor::memory_upload_file>> files;
  files.push_back(std::make_unique<editor::memory_upload_file>("service-areas", "Service Area Table", text("#sam2")));
  files.push_back(std::make_unique<editor::memory_upload_file>("coordinated-areas", "Coordinated Areas",
                                                               hex("43 41 4D 01 00 00 00 00")));
  files.push_back(std::make_unique<editor::memory_upload_file>("service-bounds-7", "Service Area Bounds 7", noise));
  recorded_progress progress;
  const bytes package = editor::make_upload_package(files, progress);

  // The plain content is a file count, then for each file the length of its name, the name, the
  // length of its data and the data. The titles, such as "Service Area Table", are not in it.
  const bytes content = be32(3) + be32(13) + text("service-areas") + be32(5) + text("#sam2") + be32(17) +
                        text("coordinated-areas") + be32(8) + hex("43 41 4D 01 00 00 00 00") + be32(16) +
                        text("service-bounds-7") + be32(noise.size()) + noise;
  // Level 5: lc 3, lp 0, pb 2 (0x5D), a dictionary of 16 MiB; then the size.
  ASSERT_GT(package.size(), 13u);
  // 0x5D is 93, which packs the three parameters as (2 * 5 + 0) * 9 + 3. The dictionary size is
  // little-endian: 00 00 00 01 is 0x01000000.
  EXPECT_EQ(bytes(package.begin(), package.begin() + 5), hex("5D 00 00 00 01"));
  bytes size;
  for (int i = 0; i < 8; ++i) size.push_back(static_cast<std::uint8_t>(std::uint64_t(content.size()) >> (8 * i)));
  EXPECT_EQ(bytes(package.begin() + 5, package.begin() + 13), size);
  EXPECT_EQ(xz_decoded(package), content);

  EXPECT_EQ(progress.labels, std::vector<std::string>{"compressing"});
  // Progress counts the files' data alone, 300013 bytes here, without the names, lengths and count
  // around it.
  EXPECT_EQ(progress.range, 5u + 8u + noise.size());
  EXPECT_EQ(progress.position, progress.range);
}

TEST(upload_package, of_nothing_holds_a_count_of_zero) {
  recorded_progress progress;
  const bytes package = editor::make_upload_package({}, progress);
  EXPECT_EQ(xz_decoded(package), be32(0));
}

}  // namespace
