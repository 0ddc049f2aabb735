#include "daemon/upload/socket_lzma_decoder_stream.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "daemon/upload/package.h"
#include "daemon/upload/upload_limits.h"

namespace kvnd {

namespace {
[[noreturn]] void fail_with(lzma_ret result) {
  switch (result) {
    case LZMA_FORMAT_ERROR:
    case LZMA_OPTIONS_ERROR:
      throw upload_refusal("unable to decode lzma properties");
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
      throw upload_refusal("unable to allocate buffers for lzma decompress");
    default:
      throw upload_refusal("unable to read all data required!");
  }
}

// What the decoder of a stream with the largest dictionary taken needs: the
// dictionary and the decoder's own state (its probability tables are sized
// for any lc and lp the container allows).
std::uint64_t decoder_memory_limit() {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 5)) throw std::logic_error("no LZMA preset 5");
  options.dict_size = largest_dictionary;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const std::uint64_t limit = lzma_raw_decoder_memusage(filters);
  if (limit == UINT64_MAX) throw std::logic_error("no LZMA1 decoder");
  return limit;
}
}  // namespace

socket_lzma_decoder_stream::socket_lzma_decoder_stream(io::packet::abstract_input_stream& source,
                                                       std::uint32_t compressed_length)
    : source_(source), unread_(compressed_length) {
  // The header states the dictionary size, which the decoder allocates as
  // stated: a header stating more than the largest taken is refused.
  static const std::uint64_t limit = decoder_memory_limit();
  const lzma_ret started = lzma_alone_decoder(&decoder_, limit);
  if (started != LZMA_OK) fail_with(started);
}

socket_lzma_decoder_stream::~socket_lzma_decoder_stream() { lzma_end(&decoder_); }

void socket_lzma_decoder_stream::fill() {
  // A compressed length of 2500 arrives as pieces of 1024, 1024 and 452 bytes.
  const std::size_t count = std::min<std::size_t>(unread_, sizeof input_);
  source_.read(input_, count);
  unread_ -= static_cast<std::uint32_t>(count);
  decoder_.next_in = input_;
  decoder_.avail_in = count;
}

// One call of the decoder; false when it can make no further progress.
bool socket_lzma_decoder_stream::decode_step() {
  // fill() overwrites input_ from its start, so it must wait until the decoder has taken every
  // byte.
  if (decoder_.avail_in == 0 && unread_ > 0) fill();
  const std::size_t in_before = decoder_.avail_in;
  const std::size_t out_before = decoder_.avail_out;
  const lzma_ret result = lzma_code(&decoder_, LZMA_RUN);
  if (result == LZMA_STREAM_END) return false;
  if (result != LZMA_OK) fail_with(result);
  const bool progressed = decoder_.avail_in != in_before || decoder_.avail_out != out_before;
  // A call that moved nothing is still worth repeating while the source has bytes to give.
  return progressed || unread_ > 0;
}

void socket_lzma_decoder_stream::read(void* buffer, std::size_t count) {
  decoder_.next_out = static_cast<std::uint8_t*>(buffer);
  decoder_.avail_out = count;
  while (decoder_.avail_out > 0) {
    // The stream may end on the very call that fills the buffer, so a false result is a failure
    // only if output is still missing.
    if (!decode_step() && decoder_.avail_out > 0) fail_with(LZMA_DATA_ERROR);
  }
}

void socket_lzma_decoder_stream::drain() {
  while (unread_ > 0) fill();
  decoder_.avail_in = 0;
}

void unpack_lzma(std::uint32_t compressed_length, io::packet::abstract_input_stream& in, received_list& into) {
  socket_lzma_decoder_stream decoder(in, compressed_length);
  unpack(decoder, into);
  decoder.drain();
}

}  // namespace kvnd
