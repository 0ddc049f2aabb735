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

namespace ferrycast2::detail {

namespace {

namespace v2 = kvnd::ferrycast::v2;
using kvnd::ferrycast::packet_flags;
using kvnd::ferrycast::packet_geometry;
using v2::client::error;
namespace fault = v2::fault;
namespace stage = v2::stage;

// Waits without a datagram before the receiver volunteers its list of
// missing packets, the first time and after that.
constexpr unsigned first_idle_waits = 3;
constexpr unsigned later_idle_waits = 10;
// Volunteered lists in a row without any datagram in between after which
// the peer counts as gone (rather than waiting for it for ever).
constexpr unsigned silent_rounds = 3;

class receiver {
 public:
  receiver(const transfer_request& request, output& target)
      : request_(request), target_(target), channel_(request.peer, request.cancel, request.crypto) {}

  void run() {
    geometry_ = packet_geometry(open(), v2::client_packet_size);
    if (!geometry_.valid()) throw error(stage::file, fault::size, 0);
    received_ = packet_flags(geometry_.count());
    target_.reserve(geometry_.size());

    std::uint8_t start[v2::head_size];
    ::io::packet::output_stream out(start, sizeof start);
    v2::write(out, channel_.session(), v2::message::start);
    channel_.send(stage::packet, out.data());
    request_.observer.on_start(geometry_.size(), geometry_.count());

    receive_packets();
    request_.observer.on_progress(geometry_.count());
  }

 private:
  // The file's size.
  std::uint32_t open() {
    const v2::get_argument argument{channel_.local_port(), v2::client_packet_size, request_.rate,
                                    std::string(request_.name)};
    const v2::client::open_argument encoded(argument);
    const auto result = channel_.open(kvnd::multicommand::code::get, encoded.bytes());
    // A refusal carries the peer's text and so has a length of its own.
    if (!result.empty() && result[0] != 0 && result.size() > 4) throw v2::client::refusal(result);
    if (result.size() != v2::get_result_size) {
      throw error(stage::initialize_rsp, fault::size, static_cast<std::uint32_t>(result.size()));
    }
    if (result[0] != 0) throw v2::client::refusal(result);
    ::io::packet::input_stream in(result.subspan(1));
    const v2::accepted session = v2::read_get_result(in);
    channel_.attach(session.session, session.data_port);
    return session.file_size;
  }

  void receive_packets() {
    unsigned idle = first_idle_waits;
    unsigned volunteered = 0;
    for (;;) {
      const auto datagram = channel_.receive(stage::packet);
      if (!datagram) {
        if (--idle > 0) continue;
        idle = later_idle_waits;
        if (volunteered == silent_rounds) throw error(stage::packet, fault::retries_exhausted, silent_rounds);
        ++volunteered;
        if (answer_failures()) return;
        continue;
      }
      idle = first_idle_waits;
      volunteered = 0;
      if (handle(*datagram)) return;
      // The count stays below the whole until the peer has been told that
      // nothing is missing.
      request_.observer.on_progress(std::min(received_.set_count(), geometry_.count() - 1));
    }
  }

  // Whether the transfer is complete.
  bool handle(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < v2::head_size) {
      throw error(stage::packet, fault::size, static_cast<std::uint32_t>(datagram.size()));
    }
    ::io::packet::input_stream in(datagram);
    const v2::head h = v2::read_head(in);
    if (h.session != channel_.session()) throw error(stage::packet, fault::magic_number, h.session);
    if (h.type == static_cast<std::uint16_t>(v2::message::data_packet)) {
      store(in);
    } else if (h.type == static_cast<std::uint16_t>(v2::message::failures)) {
      return answer_failures();
    }
    return false;
  }

  void store(::io::packet::input_stream& datagram) {
    if (datagram.remaining() < 4) return;
    const auto packet = datagram.read<std::uint32_t>();
    const auto bytes = datagram.rest();
    // Only a packet of exactly its slot's length counts: a shorter one would
    // leave a hole in the file that no list would ever ask for again.
    if (!geometry_.fits(packet, bytes.size()) || bytes.size() != geometry_.length(packet)) return;
    target_.write(geometry_.offset(packet), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    received_.set(packet);
  }

  // Sends the list of missing packets; true when it is empty.
  bool answer_failures() {
    const std::vector<std::uint32_t> missing = received_.clear_ones(v2::max_listed);
    std::uint8_t answer[v2::max_datagram];
    ::io::packet::output_stream out(answer, sizeof answer);
    v2::write_failures_rsp(out, channel_.session(), missing);
    channel_.send(stage::failures_rsp, out.data());
    return missing.empty();
  }

  const transfer_request& request_;
  output& target_;
  channel channel_;
  packet_geometry geometry_;
  packet_flags received_;
};

}  // namespace

void run_get(const transfer_request& request, output& target) { receiver(request, target).run(); }

}  // namespace ferrycast2::detail
