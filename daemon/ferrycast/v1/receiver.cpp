#include "daemon/ferrycast/v1/receiver.h"

#include <cstring>
#include <stdexcept>

#include "daemon/ferrycast/v1/client_error.h"
#include "daemon/ferrycast/v1/codes.h"

namespace kvnd::ferrycast::v1::client {

namespace {
// Waits without a datagram before the first volunteered list, and between
// later ones.
constexpr unsigned first_idle_waits = 3;
constexpr unsigned later_idle_waits = 10;
}  // namespace

std::size_t receiver::get() {
  transfer_socket socket(*this);
  const initialize announced = request_file();
  const packet_geometry geometry(announced.file_size, announced.packet_size, announced.packet_count);
  if (!geometry.valid()) throw error(stage::file, fault::size, 0);
  // store() computes its write offsets from this geometry, so a file larger than the buffer must
  // fail before the announcement is confirmed and packets are accepted.
  if (geometry.size() > buffer_.size()) throw std::runtime_error("insufficient storage!");
  answer_initialize(announced.file_size);
  receive_packets(geometry, announced.file_size);
  return geometry.size();
}

// Only silence leads to another attempt. Any datagram that arrives either yields the announcement
// or ends the transfer with an error.
initialize receiver::request_file() {
  std::uint8_t request[max_datagram];
  io::packet::output_stream out(request, sizeof request);
  write_send_request(out, config().rate);
  for (unsigned attempt = 0; attempt < config().attempts; ++attempt) {
    send(out.data());
    auto answer = receive();
    if (!answer) continue;
    const head h = read_head_of(*answer, stage::initialize);
    if (h.magic != magic) throw error(stage::initialize, fault::magic_number, h.magic);
    if (!is(h, command::initialize)) throw error(stage::initialize, fault::command_id, h.command);
    try {
      return read_initialize(*answer);
    } catch (const io::underflow&) {
      throw error(stage::initialize, fault::size, static_cast<std::uint32_t>(answer->remaining()));
    }
  }
  throw error(stage::initialize, fault::retries_exhausted, config().attempts);
}

void receiver::answer_initialize(std::uint32_t word) {
  std::uint8_t answer[head_size + 4];
  io::packet::output_stream out(answer, sizeof answer);
  write_initialize_rsp(out, word);
  send(out.data());
}

// With the default settings and a silent modem, lists go out after 3, 13 and 23 waits, and the
// error comes after 33, which is 264 seconds at 8 seconds a wait. Any datagram starts the count
// afresh.
void receiver::receive_packets(const packet_geometry& geometry, std::uint32_t word) {
  packet_flags received(geometry.count());
  unsigned idle = first_idle_waits;
  unsigned volunteered = 0;  // lists sent since the last datagram came
  while (received.set_count() < geometry.count()) {
    if (handle(geometry, word, received)) {
      idle = first_idle_waits;
      volunteered = 0;
      continue;
    }
    // Still within the current run of silent waits; the code below runs only when the run is used
    // up.
    if (--idle > 0) continue;
    idle = later_idle_waits;
    if (volunteered == config().silent_rounds) {
      throw error(stage::packet, fault::retries_exhausted, config().silent_rounds);
    }
    ++volunteered;
    answer_failures(received);
  }
  // The modem polls once more after its last packet: tell it nothing is
  // missing.
  handle(geometry, word, received);
}

bool receiver::handle(const packet_geometry& geometry, std::uint32_t word, packet_flags& received) {
  auto datagram = receive();
  if (!datagram) return false;
  const head h = read_head_of(*datagram, stage::packet);
  if (h.magic != magic) throw error(stage::packet, fault::magic_number, h.magic);
  if (is(h, command::data_packet)) {
    store(*datagram, geometry, received);
  } else if (is(h, command::failures)) {
    answer_failures(received);
  } else if (is(h, command::initialize)) {
    answer_initialize(word);  // our answer was lost: the modem announces again
  }
  // Damaged packets and unknown commands count as well: they show that the modem is still sending,
  // which is what the idle count measures.
  return true;
}

void receiver::store(io::packet::input_stream& datagram, const packet_geometry& geometry, packet_flags& received) {
  data_packet packet;
  try {
    packet = read_data_packet(datagram);
  } catch (const io::underflow&) {
    return;  // cut short on the way: as good as lost
  }
  // Only an intact packet of exactly its slot's length counts.
  if (!packet.intact || !geometry.fits(packet.number, packet.data.size()) ||
      packet.data.size() != geometry.length(packet.number)) {
    return;
  }
  // The offset comes from the packet number, so packets may arrive in any order, and a repeated
  // one lands in the same place.
  std::memcpy(buffer_.data() + geometry.offset(packet.number), packet.data.data(), packet.data.size());
  received.set(packet.number);
}

// An empty list tells the modem that nothing is missing. At most max_listed numbers are asked for;
// packets left out stay unflagged and can be named in a later answer.
void receiver::answer_failures(const packet_flags& received) {
  const std::vector<std::uint32_t> missing = received.clear_ones(max_listed);
  std::uint8_t answer[max_datagram];
  io::packet::output_stream out(answer, sizeof answer);
  write_failures_rsp(out, missing);
  send(out.data());
}

}  // namespace kvnd::ferrycast::v1::client
