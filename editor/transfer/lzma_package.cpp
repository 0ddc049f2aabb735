/*
 * Builds a compressed package in memory from a list of fragments. make_upload_package gives each
 * file a header fragment and a fragment that refers to the file's own data; compress then sums the
 * sizes, writes the container header and feeds the pieces through one encoder. The sizes must be
 * right before anything is encoded, since the header goes ahead of the stream. The fragments
 * defined here give their bytes once, so a content list serves a single compression.
 */
#include "editor/transfer/lzma_package.h"

#include <lzma.h>

#include <stdexcept>

#include "common/io/output_stream.h"

namespace editor::lzma {

namespace {

constexpr std::uint32_t preset = 5;
constexpr std::uint32_t dictionary_size = 16u << 20;
constexpr std::size_t property_size = 5;
constexpr std::size_t header_size = property_size + 8;  // the properties, then the 64-bit size
constexpr std::size_t output_block = 1 << 16;

[[noreturn]] void compressor_error() { throw std::runtime_error("compressor error"); }

lzma_options_lzma level_5_options(std::uint64_t size) {
  lzma_options_lzma options{};
  // The preset overwrites the options, so the settings below must follow it. It returns true for
  // failure.
  if (lzma_lzma_preset(&options, preset)) compressor_error();
  options.dict_size = dictionary_size;
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  options.nice_len = 32;
  options.mf = LZMA_MF_BT4;
  options.mode = LZMA_MODE_NORMAL;
  // The size is stored in the header, so the stream needs no end marker.
  options.ext_flags = 0;
  lzma_set_ext_size(options, size);
  return options;
}

class encoder {
 public:
  explicit encoder(lzma_options_lzma& options) {
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&stream_, filters) != LZMA_OK) compressor_error();
  }
  // The stream owns the encoder's memory, and a copy would make lzma_end release it twice.
  encoder(const encoder&) = delete;
  encoder& operator=(const encoder&) = delete;
  ~encoder() { lzma_end(&stream_); }

  // Compresses input (or, with LZMA_FINISH, the end) into out.
  void code(std::span<const std::uint8_t> input, lzma_action action, bytes& out) {
    stream_.next_in = input.data();
    stream_.avail_in = input.size();
    for (;;) {
      // Each round lends the encoder 64 KiB at the end of out and trims what stayed unused: after
      // 1000 bytes written, avail_out is 64536 and out has grown by 1000.
      const std::size_t had = out.size();
      out.resize(had + output_block);
      stream_.next_out = out.data() + had;
      stream_.avail_out = output_block;
      const lzma_ret result = lzma_code(&stream_, action);
      out.resize(had + output_block - stream_.avail_out);
      if (result == LZMA_STREAM_END) return;
      if (result != LZMA_OK) compressor_error();
      // The input is the caller's memory, so a run returns only once all of it is taken. Output
      // the encoder still holds comes with a later call, at the latest with LZMA_FINISH, which
      // goes on to LZMA_STREAM_END.
      if (action == LZMA_RUN && stream_.avail_in == 0) return;
    }
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

bytes container_header(const lzma_options_lzma& options, std::uint64_t size) {
  bytes header(header_size);
  lzma_options_lzma plain = options;
  const lzma_filter filter{LZMA_FILTER_LZMA1, &plain};
  if (lzma_properties_encode(&filter, header.data()) != LZMA_OK) compressor_error();
  // Lowest byte first: a size of 0x1234 is stored as 34 12 and six zero bytes.
  for (std::size_t i = 0; i < 8; ++i) header[property_size + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return header;
}

}  // namespace

std::span<const std::uint8_t> data_fragment::next() {
  if (given_) return {};
  given_ = true;
  return data_;
}

bytes compress(std::span<const std::unique_ptr<fragment>> content, progress_view& progress) {
  std::uint64_t size = 0;
  for (const auto& piece : content) size += piece->size();
  lzma_options_lzma options = level_5_options(size);
  bytes out = container_header(options, size);
  encoder compressor(options);
  std::uint64_t shown = 0;
  for (const auto& piece : content) {
    // An empty piece ends the fragment, so a file without data adds nothing here, though its
    // header still goes in.
    for (auto bytes = piece->next(); !bytes.empty(); bytes = piece->next()) {
      compressor.code(bytes, LZMA_RUN, out);
      if (!piece->shown()) continue;
      shown += bytes.size();
      progress.set_position(shown);
    }
  }
  compressor.code({}, LZMA_FINISH, out);
  return out;
}

}  // namespace editor::lzma

namespace editor {

std::span<const std::uint8_t> upload_file_fragment::next() {
  if (given_) return {};
  given_ = true;
  return file_.data();
}

namespace {
bytes be32(std::size_t value) {
  bytes field(4);
  io::packet::output_stream(field).write<std::uint32_t>(static_cast<std::uint32_t>(value));
  return field;
}
}  // namespace

bytes make_upload_package(const std::vector<std::unique_ptr<memory_upload_file>>& files, progress_view& progress) {
  std::vector<std::unique_ptr<lzma::fragment>> content;
  content.push_back(std::make_unique<lzma::data_fragment>(be32(files.size())));
  std::uint64_t summed = 0;
  for (const auto& file : files) {
    const std::string& name = file->unit_name();
    // A file named "ab" with 3 bytes of data gets the header 00 00 00 02 61 62 00 00 00 03.
    bytes header = be32(name.size());
    header.insert(header.end(), name.begin(), name.end());
    const bytes length = be32(file->data().size());
    header.insert(header.end(), length.begin(), length.end());
    content.push_back(std::make_unique<lzma::data_fragment>(std::move(header)));
    content.push_back(std::make_unique<upload_file_fragment>(*file));
    // Counts file data alone, as compress does for the position, so the bar ends exactly at its
    // range.
    summed += file->data().size();
  }
  progress.set_label("compressing");
  progress.set_range(summed);
  progress.set_position(0);
  return lzma::compress(content, progress);
}

}  // namespace editor
