/*
 * Serves both directions of a version-1 transfer from one UDP socket: receive passes each datagram
 * to handle, which finds the session by sender. A get begins in start_sending, is announced until
 * accepted lets it through, and is then paced by tick until an empty failures list ends it. A put
 * begins in start_receiving, is filled by store and ends in answer_failures. sessions_ owns the
 * transfers: erasing an entry also ends its ticker, and the session reference must not be used
 * afterwards.
 */
#include "tools/sim/modem/v1_server.h"

#include <stdexcept>

#include "common/io/output_stream.h"
#include "common/mcmd/ports.h"
#include "common/posix/error.h"
#include "daemon/core/io_watcher.h"

namespace modem_sim {

namespace v1 = kvnd::ferrycast::v1;
using direction = kvnd::io_watcher::direction;

namespace {
constexpr std::uint8_t type_of_service = 0xC0;
constexpr int receive_burst = 64;
constexpr int send_burst = 32;
// Announcements go out at 0, 1 and 2 s; the tick at 3 s finds the limit reached and drops the
// session.
constexpr unsigned announcements = 3;
constexpr std::chrono::seconds announce_interval{1};
// Answers to Initialize: the file is welcome, or it is not.
constexpr std::uint32_t welcome = 0;
constexpr std::uint32_t unwelcome = 1;
// Largest configuration file the modem takes.
constexpr std::uint32_t largest_file = 16 * 1024 * 1024;
}  // namespace

// Unwatching comes first, or the watcher could queue receive_work_ again after its removal; a run
// left in the queue would call a destroyed server.
v1_server::~v1_server() {
  if (!socket_.is_open()) return;
  kvnd::watcher().unwatch(socket_.fd(), direction::readable);
  kvnd::main_queue().remove(receive_work_);
}

void v1_server::open() {
  socket_.open();
  // receive reads until the socket reports an error; a blocking socket would stall the main thread
  // there instead.
  socket_.set_non_blocking(true);
  socket_.set_reuse_address(true);
  socket_.set_type_of_service(type_of_service);
  socket_.bind({net::ipv4::any(), kvnd::multicommand::ferrycast_v1_port});
  kvnd::watcher().watch(socket_.fd(), direction::readable, receive_work_);
}

void v1_server::receive() {
  for (int taken = 0; taken < receive_burst; ++taken) {
    std::uint8_t datagram[v1::max_datagram];
    net::endpoint from;
    std::size_t size = 0;
    try {
      size = socket_.receive_from(datagram, from);
    } catch (const posix::error&) {
      break;  // nothing more waiting
    }
    try {
      handle({datagram, size}, from);
    } catch (const std::exception& failure) {
      (void)failure;  // a datagram that makes no sense is dropped, as lost
    }
  }
  kvnd::watcher().watch(socket_.fd(), direction::readable, receive_work_);
}

void v1_server::handle(std::span<const std::uint8_t> datagram, const net::endpoint& from) {
  if (unit_.how().silent()) return;
  io::packet::input_stream in(datagram);
  const v1::head h = v1::read_head(in);
  if (h.magic != v1::magic) return;
  // These two are tried before the session lookup because they create the session, replacing one
  // the same client still had.
  if (v1::is(h, v1::command::send_request)) return start_sending(from, v1::read_send_request(in));
  if (v1::is(h, v1::command::initialize)) return start_receiving(from, v1::read_initialize(in));

  const auto found = sessions_.find(from);
  if (found == sessions_.end()) return;
  session& s = *found->second;
  if (s.sender) {
    if (v1::is(h, v1::command::initialize_rsp)) {
      accepted(from, s, in.read<std::uint32_t>());
    } else if (v1::is(h, v1::command::failures_rsp) && s.accepted) {
      const std::vector<std::uint32_t> listed = v1::read_failures_rsp(in);
      if (listed.empty()) {
        sessions_.erase(found);
        return;
      }
      s.sender->resend(listed, paced_sender::clock::now());
      // Replaces the wait for the next poll, so that the listed packets start at once.
      s.tick->after(std::chrono::seconds(0));
    }
  } else if (v1::is(h, v1::command::data_packet)) {
    store(from, s, in);
  } else if (v1::is(h, v1::command::failures)) {
    answer_failures(from, s);
  }
}

void v1_server::start_sending(const net::endpoint& client, std::uint32_t rate) {
  if (rate == 0) return;
  // Microseconds per packet at a rate in kbit/s, with 48 bytes added to each packet (384000 /
  // 8000): 1,000 bytes at 256 kbit/s would take 8,384,000 / 256 = 32,750.
  const std::chrono::microseconds interval((v1::client_packet_size * 8000ULL + 384000) / rate);
  auto s = std::make_unique<session>();
  s->sender = std::make_unique<paced_sender>(unit_.file_for("config-active"), v1::client_packet_size, interval);
  session& started = *s;
  sessions_[client] = std::move(s);
  // The session lives on the heap, so the reference stays good while the map changes, and the
  // ticker it owns cannot run the callback after it is gone.
  started.tick = std::make_unique<ticker>([this, client, &started] { tick(client, started); });
  announce(client, started);
}

void v1_server::announce(const net::endpoint& client, session& s) {
  if (s.announcements == announcements) {
    sessions_.erase(client);  // nobody answered
    return;
  }
  ++s.announcements;
  std::uint8_t datagram[v1::max_datagram];
  io::packet::output_stream out(datagram, sizeof datagram);
  v1::write_initialize(out, s.sender->geometry());
  send(out.data(), client);
  s.tick->after(announce_interval);
}

void v1_server::accepted(const net::endpoint& client, session& s, std::uint32_t word) {
  if (s.accepted) return;
  // The unit repeats the file size; anything else but 0 refuses the file.
  if (word != welcome && word != s.sender->geometry().size()) {
    sessions_.erase(client);
    return;
  }
  s.accepted = true;
  s.tick->after(std::chrono::seconds(0));
}

void v1_server::start_receiving(const net::endpoint& client, const v1::initialize& announced) {
  const kvnd::ferrycast::packet_geometry geometry(announced.file_size, announced.packet_size, announced.packet_count);
  // Checked before the buffer below is allocated, so an announcement can reserve 16 MiB at most.
  const bool fits =
      geometry.valid() && geometry.packet_size() <= v1::client_packet_size && geometry.size() <= largest_file;
  std::uint8_t answer[v1::head_size + 4];
  io::packet::output_stream out(answer, sizeof answer);
  v1::write_initialize_rsp(out, fits ? welcome : unwelcome);
  send(out.data(), client);
  if (!fits) return;
  auto s = std::make_unique<session>();
  s->geometry = geometry;
  s->received = kvnd::ferrycast::packet_flags(geometry.count());
  s->data.assign(geometry.size(), 0);
  sessions_[client] = std::move(s);
}

void v1_server::store(const net::endpoint&, session& s, io::packet::input_stream& in) {
  const v1::data_packet packet = v1::read_data_packet(in);
  // length is asked only for a number that fits. A packet that arrives twice writes the same place
  // and sets the same flag.
  if (unit_.how().lose() || !packet.intact || !s.geometry.fits(packet.number, packet.data.size()) ||
      packet.data.size() != s.geometry.length(packet.number)) {
    return;
  }
  std::copy(packet.data.begin(), packet.data.end(), s.data.begin() + s.geometry.offset(packet.number));
  s.received.set(packet.number);
}

void v1_server::answer_failures(const net::endpoint& client, session& s) {
  // A complete file is taken before the empty list goes out, so that the
  // client's put returns only once the modem holds the file.
  const std::vector<std::uint32_t> missing = s.received.clear_ones(v1::max_listed);
  const net::endpoint to = client;
  if (missing.empty()) {
    const bytes data = std::move(s.data);
    sessions_.erase(client);
    unit_.received("config-both", data);
  }
  std::uint8_t answer[v1::max_datagram];
  io::packet::output_stream out(answer, sizeof answer);
  v1::write_failures_rsp(out, missing);
  send(out.data(), to);
}

// All packets of one run are judged against the same now: while the next is already due the loop
// goes on, otherwise the ticker waits for it.
void v1_server::tick(const net::endpoint& client, session& s) {
  if (!s.accepted) return announce(client, s);
  const auto now = paced_sender::clock::now();
  for (int sent = 0; sent < send_burst; ++sent) {
    const paced_sender::step step = s.sender->next_step(now);
    std::uint8_t datagram[v1::max_data_packet];
    io::packet::output_stream out(datagram, sizeof datagram);
    switch (step.what) {
      case paced_sender::step::send_packet:
        // The sender has already moved on, so a packet withheld here is a gap that the client
        // lists later.
        if (!unit_.how().lose()) {
          v1::write_data_packet(out, step.number, s.sender->packet(step.number));
          send(out.data(), client);
        }
        if (step.next <= now) continue;
        s.tick->at(step.next);
        return;
      case paced_sender::step::poll:
        v1::write_failures(out);
        send(out.data(), client);
        s.tick->at(step.next);
        return;
      case paced_sender::step::give_up:
        // The ticker's run still holds its state, including the captured client, so the session
        // can be erased from within its own callback.
        sessions_.erase(client);  // the client went away
        return;
    }
  }
  // After a full burst the rest is left to a new run, due now, so other work gets in between.
  s.tick->at(now);
}

void v1_server::send(std::span<const std::uint8_t> datagram, const net::endpoint& to) {
  try {
    socket_.send_to(datagram, to);
  } catch (const posix::error&) {
    // A full send buffer loses the datagram like the network would.
  }
}

}  // namespace modem_sim
