#include <algorithm>
#include <string>
#include <vector>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/packet_geometry.h"
#include "common/ferrycast/v2/client_error.h"
#include "common/ferrycast/v2/codes.h"
#include "common/ferrycast/v2/open_argument.h"
#include "common/ferrycast/v2/refusal.h"
#include "common/ferrycast/v2/wire.h"
#include "common/mcmd/catalogue.h"
#include "ferrycast2/src/channel.h"
#include "ferrycast2/src/engine.h"
#include "ferrycast2/src/pacing.h"

namespace ferrycast2::detail {

namespace {

namespace v2 = kvnd::ferrycast::v2;
using kvnd::ferrycast::packet_flags;
using kvnd::ferrycast::packet_geometry;
using v2::client::error;
namespace fault = v2::fault;
namespace stage = v2::stage;

class transmitter {
 public:
  transmitter(const transfer_request& request, input& source, const packet_geometry& geometry)
      : request_(request),
        source_(source),
        geometry_(geometry),
        channel_(request.peer, request.cancel, request.crypto),
        sent_(geometry.count()),
        pace_(request.rate) {}

  void run() {
    open();
    request_.observer.on_start(geometry_.size(), geometry_.count());
    // Opening may have waited several seconds for the peer; the schedule must not count that time
    // as lag to catch up.
    pace_.restart();
    for (;;) {
      channel_.check_cancelled();
      if (const auto packet = sent_.lowest_clear()) {
        send_packet(*packet);
        sent_.set(*packet);
        request_.observer.on_progress(sent_.set_count());
        // The pause also follows the last packet, so the poll does not go out before that packet's
        // time on the link has passed.
        channel_.pause_until(pace_.sent(geometry_.length(*packet)));
        continue;
      }
      const std::vector<std::uint32_t> missing = poll();
      for (std::uint32_t packet : missing) sent_.clear(packet);
      // Progress can go backwards: with 1000 packets sent and 3 listed as missing, it drops to
      // 997. An empty list leaves it at the full count.
      request_.observer.on_progress(sent_.set_count());
      if (missing.empty()) return;
      pace_.restart();
    }
  }

 private:
  void open() {
    const v2::put_argument argument{channel_.local_port(), v2::client_packet_size, geometry_.size(),
                                    std::string(request_.name)};
    const v2::client::open_argument encoded(argument);
    const auto result = channel_.open(kvnd::multicommand::code::put, encoded.bytes());
    if (!result.empty() && result[0] != 0 && result.size() > 4) throw v2::client::refusal(result);
    if (result.size() != v2::put_result_size) {
      throw error(stage::initialize_rsp, fault::size, static_cast<std::uint32_t>(result.size()));
    }
    ::io::packet::input_stream in(result.subspan(1));
    const v2::accepted session = v2::read_put_result(in);
    channel_.attach(session.session, session.data_port);
  }

  // The packet is read from the source each time, so a repair needs the source to allow reads at
  // earlier offsets and to keep its contents unchanged.
  void send_packet(std::uint32_t packet) {
    std::uint8_t datagram[v2::max_datagram];
    ::io::packet::output_stream out(datagram, sizeof datagram);
    v2::write(out, channel_.session(), v2::message::data_packet);
    out.write<std::uint32_t>(packet);
    const std::uint32_t length = geometry_.length(packet);
    std::uint8_t bytes[v2::client_packet_size];
    source_.read(geometry_.offset(packet), bytes, length);
    out.write_bytes(bytes, length);
    channel_.send(stage::data_packet, out.data());
  }

  // The receiver's list of missing packets, asked for up to `attempts`
  // times.
  std::vector<std::uint32_t> poll() {
    std::uint8_t request[v2::head_size];
    ::io::packet::output_stream out(request, sizeof request);
    v2::write(out, channel_.session(), v2::message::failures);
    // Each unanswered poll costs one full wait, so three attempts of 5 seconds give up after about
    // 15 seconds.
    for (unsigned attempt = 0; attempt < channel::attempts; ++attempt) {
      channel_.send(stage::failures, out.data());
      const auto answer = channel_.receive(stage::failures_rsp);
      if (!answer) continue;
      return read_missing(*answer);
    }
    throw error(stage::failures_rsp, fault::retries_exhausted, channel::attempts);
  }

  std::vector<std::uint32_t> read_missing(std::span<const std::uint8_t> answer) const {
    if (answer.size() < v2::head_size) {
      throw error(stage::failures_rsp, fault::size, static_cast<std::uint32_t>(answer.size()));
    }
    ::io::packet::input_stream in(answer);
    const v2::head h = v2::read_head(in);
    if (h.type != static_cast<std::uint16_t>(v2::message::failures_rsp)) {
      throw error(stage::terminate_rsp, fault::command_id, h.type);
    }
    std::vector<std::uint32_t> missing = v2::read_listed(in);
    const auto listed = static_cast<std::uint32_t>(missing.size());
    if (listed > geometry_.count()) throw error(stage::failures_rsp, fault::packet_count, listed);
    // The caller uses these numbers as flag indexes and file positions, so with 10 packets only 0
    // to 9 may pass. One bad number rejects the whole list.
    if (std::any_of(missing.begin(), missing.end(), [&](std::uint32_t p) { return p >= geometry_.count(); })) {
      throw error(stage::failures_rsp, fault::packet_num, listed);
    }
    return missing;
  }

  const transfer_request& request_;
  input& source_;
  packet_geometry geometry_;
  channel channel_;
  packet_flags sent_;
  pacing pace_;
};

}  // namespace

void run_put(const transfer_request& request, input& source) {
  // The size is asked for once and fixes the packet layout for the whole transfer. An unusable one
  // fails here, before the peer is contacted.
  const packet_geometry geometry(source.size(), v2::client_packet_size);
  if (!geometry.valid()) throw error(stage::file, fault::size, 0);
  transmitter(request, source, geometry).run();
}

}  // namespace ferrycast2::detail
