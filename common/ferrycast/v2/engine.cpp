#include "common/ferrycast/v2/engine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/v2/client_error.h"
#include "common/ferrycast/v2/codes.h"
#include "common/ferrycast/v2/open_argument.h"
#include "common/ferrycast/v2/refusal.h"
#include "common/ferrycast/v2/wire.h"
#include "common/io/error.h"
#include "common/io/output_stream.h"
#include "common/mcmd/catalogue.h"

namespace kvnd::ferrycast::v2::engine {

namespace {

using client::error;

constexpr std::uint8_t frame_version = 0;
constexpr std::uint8_t single_request = 0x43;
constexpr std::uint8_t single_reply = 0x44;
constexpr std::size_t reply_head_size = 5;  // version, type, count, result length

// Waits without a datagram before the receiver volunteers its list of
// missing packets, the first time and after that.
constexpr unsigned first_idle_waits = 3;
constexpr unsigned later_idle_waits = 10;

// A refusal carries the peer's text and so has a length of its own.
bool refused_with_text(std::span<const std::uint8_t> result) {
  return !result.empty() && result[0] != 0 && result.size() > 4;
}

class transmitter {
 public:
  transmitter(link& through, const parameters& given, const packet_geometry& geometry, source& from, observer& watcher)
      : link_(through), given_(given), geometry_(geometry), source_(from), watcher_(watcher), sent_(geometry.count()) {}

  void run(std::string_view name) {
    open(name);
    watcher_.on_start(geometry_.size(), geometry_.count());
    link_.start_round();
    for (;;) {
      link_.check_cancelled();
      if (const auto packet = sent_.lowest_clear()) {
        send_packet(*packet);
        sent_.set(*packet);
        watcher_.on_progress(sent_.set_count());
        link_.sent(geometry_.length(*packet));
        continue;
      }
      const std::vector<std::uint32_t> missing = poll();
      for (std::uint32_t packet : missing) sent_.clear(packet);
      watcher_.on_progress(sent_.set_count());
      if (missing.empty()) return;
      link_.start_round();
    }
  }

 private:
  void open(std::string_view name) {
    const put_argument argument{link_.local_port(), client_packet_size, geometry_.size(), std::string(name)};
    const client::open_argument encoded(argument);
    const auto result = link_.open(multicommand::code::put, encoded.bytes());
    if (refused_with_text(result)) throw client::refusal(result);
    if (result.size() != put_result_size) {
      throw error(stage::initialize_rsp, fault::size, static_cast<std::uint32_t>(result.size()));
    }
    ::io::packet::input_stream in(result.subspan(1));
    const accepted session = read_put_result(in);
    link_.attach(session.session, session.data_port);
  }

  void send_packet(std::uint32_t packet) {
    std::uint8_t datagram[max_datagram];
    ::io::packet::output_stream out(datagram, sizeof datagram);
    write(out, link_.session(), message::data_packet);
    out.write<std::uint32_t>(packet);
    const std::uint32_t length = geometry_.length(packet);
    std::uint8_t bytes[client_packet_size];
    source_.read(geometry_.offset(packet), bytes, length);
    out.write_bytes(bytes, length);
    link_.send(stage::data_packet, out.data());
  }

  // The receiver's list of missing packets, asked for up to `attempts`
  // times.
  std::vector<std::uint32_t> poll() {
    std::uint8_t request[head_size];
    ::io::packet::output_stream out(request, sizeof request);
    write(out, link_.session(), message::failures);
    for (unsigned attempt = 0; attempt < given_.attempts; ++attempt) {
      link_.send(stage::failures, out.data());
      const auto answer = link_.receive(stage::failures_rsp);
      if (!answer) continue;
      return read_missing(*answer);
    }
    throw error(stage::failures_rsp, fault::retries_exhausted, given_.attempts);
  }

  std::vector<std::uint32_t> read_missing(std::span<const std::uint8_t> answer) const {
    if (answer.size() < head_size) {
      throw error(stage::failures_rsp, fault::size, static_cast<std::uint32_t>(answer.size()));
    }
    ::io::packet::input_stream in(answer);
    const head h = read_head(in);
    if (h.type != static_cast<std::uint16_t>(message::failures_rsp)) {
      throw error(stage::terminate_rsp, fault::command_id, h.type);
    }
    std::vector<std::uint32_t> missing = read_listed(in);
    const auto listed = static_cast<std::uint32_t>(missing.size());
    if (listed > geometry_.count()) throw error(stage::failures_rsp, fault::packet_count, listed);
    if (std::any_of(missing.begin(), missing.end(), [&](std::uint32_t p) { return p >= geometry_.count(); })) {
      throw error(stage::failures_rsp, fault::packet_num, listed);
    }
    return missing;
  }

  link& link_;
  const parameters& given_;
  const packet_geometry& geometry_;
  source& source_;
  observer& watcher_;
  packet_flags sent_;
};

class receiver {
 public:
  receiver(link& through, const parameters& given, target& into, observer& watcher)
      : link_(through), given_(given), target_(into), watcher_(watcher) {}

  std::uint32_t run(std::string_view name) {
    geometry_ = client_geometry(open(name));
    received_ = packet_flags(geometry_.count());
    target_.reserve(geometry_.size());

    std::uint8_t start[head_size];
    ::io::packet::output_stream out(start, sizeof start);
    write(out, link_.session(), message::start);
    link_.send(stage::packet, out.data());
    watcher_.on_start(geometry_.size(), geometry_.count());

    receive_packets();
    watcher_.on_progress(geometry_.count());
    return geometry_.size();
  }

 private:
  // The file's size.
  std::uint32_t open(std::string_view name) {
    const get_argument argument{link_.local_port(), client_packet_size, given_.get_rate, std::string(name)};
    const client::open_argument encoded(argument);
    const auto result = link_.open(multicommand::code::get, encoded.bytes());
    if (given_.get_refusal_by_status && refused_with_text(result)) throw client::refusal(result);
    if (result.size() != get_result_size) {
      throw error(stage::initialize_rsp, fault::size, static_cast<std::uint32_t>(result.size()));
    }
    if (result[0] != 0) throw client::refusal(result);
    ::io::packet::input_stream in(result.subspan(1));
    const accepted session = read_get_result(in);
    link_.attach(session.session, session.data_port);
    return session.file_size;
  }

  void receive_packets() {
    unsigned idle = first_idle_waits;
    unsigned volunteered = 0;  // lists sent since the last datagram came
    for (;;) {
      const auto datagram = link_.receive(stage::packet);
      if (!datagram) {
        if (--idle > 0) continue;
        idle = later_idle_waits;
        if (volunteered == given_.silent_rounds) {
          throw error(stage::packet, fault::retries_exhausted, given_.silent_rounds);
        }
        ++volunteered;
        if (answer_failures()) return;
        continue;
      }
      idle = first_idle_waits;
      volunteered = 0;
      if (handle(*datagram)) return;
      // The count stays below the whole until the peer has been told that
      // nothing is missing.
      watcher_.on_progress(std::min(received_.set_count(), geometry_.count() - 1));
    }
  }

  // Whether the transfer is complete.
  bool handle(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < head_size) {
      throw error(stage::packet, fault::size, static_cast<std::uint32_t>(datagram.size()));
    }
    ::io::packet::input_stream in(datagram);
    const head h = read_head(in);
    if (h.session != link_.session()) throw error(stage::packet, fault::magic_number, h.session);
    if (h.type == static_cast<std::uint16_t>(message::data_packet)) {
      store(in);
    } else if (h.type == static_cast<std::uint16_t>(message::failures)) {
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
    const std::vector<std::uint32_t> missing = received_.clear_ones(max_listed);
    std::uint8_t answer[max_datagram];
    ::io::packet::output_stream out(answer, sizeof answer);
    write_failures_rsp(out, link_.session(), missing);
    link_.send(stage::failures_rsp, out.data());
    return missing.empty();
  }

  link& link_;
  const parameters& given_;
  target& target_;
  observer& watcher_;
  packet_geometry geometry_;
  packet_flags received_;
};

}  // namespace

std::span<const std::uint8_t> open_request(std::uint8_t code, std::span<const std::uint8_t> argument,
                                           std::span<std::uint8_t> buffer) {
  ::io::packet::output_stream frame(buffer);
  try {
    frame.write<std::uint8_t>(frame_version);
    frame.write<std::uint8_t>(single_request);
    frame.write<std::uint8_t>(1);
    frame.write<std::uint8_t>(code);
    frame.write<std::uint16_t>(static_cast<std::uint16_t>(argument.size()));
    frame.write_bytes(argument.data(), argument.size());
  } catch (const ::io::overflow&) {
    throw error(stage::initialize, fault::size, static_cast<std::uint32_t>(argument.size()));
  }
  return frame.data();
}

std::span<const std::uint8_t> open_result(std::span<const std::uint8_t> reply) {
  const auto size = static_cast<std::uint32_t>(reply.size());
  if (size < 2) throw error(stage::initialize_rsp, fault::size, size);
  if (reply[1] != single_reply) throw error(stage::initialize_rsp, fault::command_id, reply[1]);
  if (size < reply_head_size) throw error(stage::initialize_rsp, fault::size, size);
  const std::uint32_t length = std::uint32_t{reply[3]} << 8 | reply[4];
  if (size != length + reply_head_size) throw error(stage::initialize_rsp, fault::size, length);
  return reply.subspan(reply_head_size, length);
}

packet_geometry client_geometry(std::uint32_t size) {
  const packet_geometry geometry(size, client_packet_size);
  if (!geometry.valid()) throw error(stage::file, fault::size, 0);
  return geometry;
}

void put(link& through, const parameters& given, std::string_view name, const packet_geometry& geometry, source& from,
         observer& watcher) {
  transmitter(through, given, geometry, from, watcher).run(name);
}

std::uint32_t get(link& through, const parameters& given, std::string_view name, target& into, observer& watcher) {
  return receiver(through, given, into, watcher).run(name);
}

}  // namespace kvnd::ferrycast::v2::engine
