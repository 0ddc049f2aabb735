#include "daemon/ferrycast/v2/receiver_base.h"

#include "common/ferrycast/v2/codes.h"
#include "common/ferrycast/v2/open_argument.h"
#include "common/ferrycast/v2/refusal.h"
#include "common/ferrycast/v2/wire.h"
#include "common/mcmd/catalogue.h"

namespace kvnd::ferrycast::v2::client {

namespace {
// Waits without a datagram before the first volunteered list, and between
// later ones.
constexpr unsigned first_idle_waits = 3;
constexpr unsigned later_idle_waits = 10;
}  // namespace

std::uint32_t receiver_base::get(std::string_view name) {
  transfer_socket socket(*this);
  const std::uint32_t size = open_get(name);
  const packet_geometry geometry(size, client_packet_size);
  if (!geometry.valid()) throw error(stage::file, fault::size, 0);
  reserve(size);

  std::uint8_t start[head_size];
  io::packet::output_stream out(start, sizeof start);
  v2::write(out, session(), message::start);
  send(stage::packet, out.data());

  receive_packets(geometry);
  return size;
}

std::uint32_t receiver_base::open_get(std::string_view name) {
  get_argument argument{local_port(), client_packet_size, config().rate, std::string(name)};
  open_argument encoded(argument);
  io::packet::input_stream result = open(multicommand::code::get, encoded.bytes());
  const auto bytes = result.rest();
  if (bytes.size() != get_result_size) {
    throw error(stage::initialize_rsp, fault::size, static_cast<std::uint32_t>(bytes.size()));
  }
  if (bytes[0] != 0) throw refusal(bytes);
  result.skip(1);
  const accepted session = read_get_result(result);
  attach(session.session, session.data_port);
  return session.file_size;
}

void receiver_base::receive_packets(const packet_geometry& geometry) {
  packet_flags received(geometry.count());
  unsigned idle = first_idle_waits;
  unsigned volunteered = 0;  // lists sent since the last datagram came
  for (;;) {
    auto datagram = receive(stage::packet);
    if (!datagram) {
      if (--idle > 0) continue;
      idle = later_idle_waits;
      if (volunteered == config().silent_rounds) {
        throw error(stage::packet, fault::retries_exhausted, config().silent_rounds);
      }
      ++volunteered;
      if (answer_failures(received)) return;
      continue;
    }
    idle = first_idle_waits;
    volunteered = 0;
    if (datagram->remaining() < head_size) {
      throw error(stage::packet, fault::size, static_cast<std::uint32_t>(datagram->remaining()));
    }
    const head h = read_head(*datagram);
    if (h.session != session()) throw error(stage::packet, fault::magic_number, h.session);
    if (h.type == static_cast<std::uint16_t>(message::data_packet)) {
      store(*datagram, geometry, received);
    } else if (h.type == static_cast<std::uint16_t>(message::failures)) {
      if (answer_failures(received)) return;
    }
  }
}

void receiver_base::store(io::packet::input_stream& datagram, const packet_geometry& geometry,
                          packet_flags& received) {
  if (datagram.remaining() < 4) return;
  const auto packet = datagram.read<std::uint32_t>();
  const auto bytes = datagram.rest();
  // Only a packet of exactly its slot's length counts: a shorter one would
  // leave a hole in the file that no list would ever ask for again.
  if (!geometry.fits(packet, bytes.size()) || bytes.size() != geometry.length(packet)) return;
  write(geometry.offset(packet), bytes.data(), bytes.size());
  received.set(packet);
}

bool receiver_base::answer_failures(packet_flags& received) {
  const std::vector<std::uint32_t> missing = received.clear_ones(max_listed);
  std::uint8_t answer[max_datagram];
  io::packet::output_stream out(answer, sizeof answer);
  write_failures_rsp(out, session(), missing);
  send(stage::failures_rsp, out.data());
  return missing.empty();
}

}  // namespace kvnd::ferrycast::v2::client
