#include "daemon/ferrycast/v2/transmitter_base.h"

#include <algorithm>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/v2/codes.h"
#include "common/ferrycast/v2/open_argument.h"
#include "common/ferrycast/v2/refusal.h"
#include "common/ferrycast/v2/wire.h"
#include "common/mcmd/catalogue.h"
#include "daemon/ferrycast/pacer.h"

namespace kvnd::ferrycast::v2::client {

void transmitter_base::put(std::string_view name) {
  const packet_geometry geometry(size(), client_packet_size);
  if (!geometry.valid()) throw error(stage::file, fault::size, 0);
  transfer_socket socket(*this);
  open_put(name, geometry);

  packet_flags sent(geometry.count());
  pacer pace(config().rate);
  for (;;) {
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

void transmitter_base::open_put(std::string_view name, const packet_geometry& geometry) {
  put_argument argument{local_port(), client_packet_size, geometry.size(), std::string(name)};
  open_argument encoded(argument);
  io::packet::input_stream result = open(multicommand::code::put, encoded.bytes());
  const auto bytes = result.rest();
  if (!bytes.empty() && bytes[0] != 0 && bytes.size() > 4) throw refusal(bytes);
  if (bytes.size() != put_result_size) {
    throw error(stage::initialize_rsp, fault::size, static_cast<std::uint32_t>(bytes.size()));
  }
  result.skip(1);
  const accepted session = read_put_result(result);
  attach(session.session, session.data_port);
}

void transmitter_base::send_packet(const packet_geometry& geometry, std::uint32_t packet) {
  std::uint8_t datagram[max_datagram];
  io::packet::output_stream out(datagram, sizeof datagram);
  write(out, session(), message::data_packet);
  out.write<std::uint32_t>(packet);
  const std::uint32_t length = geometry.length(packet);
  std::uint8_t bytes[max_datagram];
  read(geometry.offset(packet), bytes, length);
  out.write_bytes(bytes, length);
  send(stage::data_packet, out.data());
}

std::vector<std::uint32_t> transmitter_base::poll(const packet_geometry& geometry) {
  std::uint8_t request[head_size];
  io::packet::output_stream out(request, sizeof request);
  write(out, session(), message::failures);
  for (unsigned attempt = 0; attempt < config().attempts; ++attempt) {
    send(stage::failures, out.data());
    auto answer = receive(stage::failures_rsp);
    if (!answer) continue;
    if (answer->remaining() < head_size) {
      throw error(stage::failures_rsp, fault::size, static_cast<std::uint32_t>(answer->remaining()));
    }
    const head h = read_head(*answer);
    if (h.type != static_cast<std::uint16_t>(message::failures_rsp)) {
      throw error(stage::terminate_rsp, fault::command_id, h.type);
    }
    std::vector<std::uint32_t> missing = read_listed(*answer);
    const auto listed = static_cast<std::uint32_t>(missing.size());
    if (listed > geometry.count()) throw error(stage::failures_rsp, fault::packet_count, listed);
    if (std::any_of(missing.begin(), missing.end(), [&](std::uint32_t p) { return p >= geometry.count(); })) {
      throw error(stage::failures_rsp, fault::packet_num, listed);
    }
    return missing;
  }
  throw error(stage::failures_rsp, fault::retries_exhausted, config().attempts);
}

}  // namespace kvnd::ferrycast::v2::client
