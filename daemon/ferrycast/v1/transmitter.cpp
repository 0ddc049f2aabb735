#include "daemon/ferrycast/v1/transmitter.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "common/ferrycast/packet_flags.h"
#include "daemon/ferrycast/pacer.h"
#include "daemon/ferrycast/v1/client_error.h"
#include "daemon/ferrycast/v1/codes.h"

namespace kvnd::ferrycast::v1::client {

void transmitter::put() {
  // The size is clamped because the geometry holds 32 bits. Data of 4294967296 bytes becomes
  // 4294967295, no longer equals data_.size() and fails the check below; a plain cast would have
  // turned it into 0.
  const packet_geometry geometry(
      static_cast<std::uint32_t>(std::min<std::size_t>(data_.size(), std::numeric_limits<std::uint32_t>::max())),
      client_packet_size);
  if (!geometry.valid() || geometry.size() != data_.size()) throw error(stage::file, fault::size, 0);
  transfer_socket socket(*this);
  std::this_thread::sleep_for(config().settle);
  // The setting is in kbit/s: 512 becomes 512000 bit/s.
  pacer pace(std::uint64_t{config().rate} * 1000);
  pace.restart();
  announce(geometry);

  packet_flags sent(geometry.count());
  for (;;) {
    // First round and repeats share this branch. If the modem lists packets 2 and 7 as missing,
    // only those flags are cleared, so 2 and then 7 go out before the next poll.
    if (const auto packet = sent.lowest_clear()) {
      send_packet(geometry, *packet);
      sent.set(*packet);
      pace.sent(geometry.length(*packet));
      continue;
    }
    const std::vector<std::uint32_t> missing = poll(geometry);
    if (missing.empty()) return;
    for (std::uint32_t packet : missing) sent.clear(packet);
    pace.restart();
  }
}

void transmitter::announce(const packet_geometry& geometry) {
  std::uint8_t request[max_datagram];
  io::packet::output_stream out(request, sizeof request);
  write_initialize(out, geometry);
  for (unsigned attempt = 0; attempt < config().attempts; ++attempt) {
    send(out.data());
    auto answer = receive();
    if (!answer) continue;
    const head h = read_head_of(*answer, stage::initialize);
    if (h.magic != magic) throw error(stage::initialize, fault::magic_number, h.magic);
    if (!is(h, command::initialize_rsp)) throw error(stage::initialize, fault::command_id, h.command);
    // Checked before reading, so that a short answer is reported as a protocol error with its
    // length instead of an underflow.
    if (answer->remaining() < 4) {
      throw error(stage::initialize, fault::size, static_cast<std::uint32_t>(answer->remaining()));
    }
    const auto word = answer->read<std::uint32_t>();
    // Zero is the modem's consent; any other word is a refusal and is passed on as the error's
    // value.
    if (word != 0) throw error(stage::initialize, fault::negative_ack, word);
    return;
  }
  throw error(stage::initialize_rsp, fault::retries_exhausted, config().attempts);
}

void transmitter::send_packet(const packet_geometry& geometry, std::uint32_t packet) {
  std::uint8_t datagram[max_data_packet];
  io::packet::output_stream out(datagram, sizeof datagram);
  write_data_packet(out, packet, data_.subspan(geometry.offset(packet), geometry.length(packet)));
  send(out.data());
}

// Returns the packets the modem still lacks, empty when it has them all. The numbers are checked
// here because put() uses them directly as flag indexes.
std::vector<std::uint32_t> transmitter::poll(const packet_geometry& geometry) {
  std::uint8_t request[head_size + 2];
  io::packet::output_stream out(request, sizeof request);
  write_failures(out);
  for (unsigned attempt = 0; attempt < config().attempts; ++attempt) {
    send(out.data());
    auto answer = receive();
    if (!answer) continue;
    const head h = read_head_of(*answer, stage::failures_rsp);
    if (h.magic != magic) throw error(stage::failures_rsp, fault::magic_number, 0);
    if (!is(h, command::failures_rsp)) throw error(stage::terminate_rsp, fault::command_id, h.command);
    // Reads the count from a copy, because read_failures_rsp() below expects the stream to stand
    // before the count.
    io::packet::input_stream count_only = *answer;
    if (count_only.remaining() < 4) {
      throw error(stage::failures_rsp, fault::size, static_cast<std::uint32_t>(count_only.remaining()));
    }
    const auto listed = count_only.read<std::uint32_t>();
    // There cannot be more missing packets than the file has, so a larger count is rejected before
    // the list is read.
    if (listed > geometry.count()) throw error(stage::failures_rsp, fault::packet_count, listed);
    std::vector<std::uint32_t> missing;
    try {
      missing = read_failures_rsp(*answer);
    } catch (const io::underflow&) {
      throw error(stage::failures_rsp, fault::size, listed);
    }
    // Numbers run from 0 to count - 1: with 10 packets, 9 is accepted and 10 is an error.
    if (std::any_of(missing.begin(), missing.end(), [&](std::uint32_t p) { return p >= geometry.count(); })) {
      throw error(stage::failures_rsp, fault::packet_num, listed);
    }
    return missing;
  }
  throw error(stage::failures_rsp, fault::retries_exhausted, config().attempts);
}

}  // namespace kvnd::ferrycast::v1::client
