#pragma once
// An input stream of the bytes decompressed from an LZMA stream in the
// classic LZMA-alone container (5 property bytes, 64-bit little-endian
// uncompressed size, compressed data) that arrives over a transport with its
// compressed length stated in advance. The transport is read in pieces of at
// most 1024 bytes and never beyond that length, so that it stays in step
// with what follows the compressed stream.

#include <lzma.h>

#include <cstdint>

#include "common/io/abstract_stream.h"
#include "daemon/upload/received_file.h"

namespace kvnd {

class socket_lzma_decoder_stream : public io::packet::abstract_input_stream {
 public:
  socket_lzma_decoder_stream(io::packet::abstract_input_stream& source, std::uint32_t compressed_length);
  socket_lzma_decoder_stream(const socket_lzma_decoder_stream&) = delete;
  socket_lzma_decoder_stream& operator=(const socket_lzma_decoder_stream&) = delete;
  ~socket_lzma_decoder_stream() override;

  // Exactly count decompressed bytes. Fails (upload_refusal) with "unable
  // to decode lzma properties", "unable to allocate buffers for lzma
  // decompress" (also for a dictionary larger than the largest taken), or,
  // when the compressed data cannot give them, "unable to read all data
  // required!".
  void read(void* buffer, std::size_t count) override;
  // Reads and discards what is left of the compressed length.
  void drain();

 private:
  void fill();
  bool decode_step();

  io::packet::abstract_input_stream& source_;
  std::uint32_t unread_;  // compressed bytes not yet taken from the source
  lzma_stream decoder_ = LZMA_STREAM_INIT;
  std::uint8_t input_[1024];
};

// Decompresses a package of compressed_length bytes from in and unpacks it
// into into; afterwards in stands just behind the compressed bytes.
void unpack_lzma(std::uint32_t compressed_length, io::packet::abstract_input_stream& in, received_list& into);

}  // namespace kvnd
