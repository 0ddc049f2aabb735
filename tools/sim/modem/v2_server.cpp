/*
 * Opens transfers by command and runs them on a UDP data port. open_put and open_get check a
 * request, take an id from counter_ and store a session under it; later datagrams carry that id,
 * and handle passes them to handle_put or handle_get by whether the session has a sender. A put
 * collects packets until a failures query finds none missing; a get is driven by its ticker
 * through tick until the client lists nothing more. Both then erase the session, after which its
 * reference is dead.
 */
#include "tools/sim/modem/v2_server.h"

#include <cerrno>
#include <stdexcept>

#include "common/io/output_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/posix/error.h"
#include "daemon/core/io_watcher.h"

namespace modem_sim {

namespace v2 = kvnd::ferrycast::v2;
using direction = kvnd::io_watcher::direction;

namespace {
constexpr std::uint8_t type_of_service = 0xC0;
// Datagrams taken per wake-up, and packets sent per tick when behind.
constexpr int receive_burst = 64;
constexpr int send_burst = 32;
}  // namespace

// handlers_ is the last member, so the socket and the sessions exist before it is given the
// server, and they outlive it.
v2_server::v2_server(modem& unit)
    : unit_(unit),
      handlers_(*this, {{kvnd::multicommand::code::put, &v2_server::open_put},
                        {kvnd::multicommand::code::get, &v2_server::open_get}}) {}

v2_server::~v2_server() {
  if (!socket_.is_open()) return;
  kvnd::watcher().unwatch(socket_.fd(), direction::readable);
  kvnd::main_queue().remove(receive_work_);
}

void v2_server::open() {
  socket_.open();
  socket_.set_non_blocking(true);
  socket_.set_reuse_address(true);
  socket_.set_type_of_service(type_of_service);
  socket_.bind({net::ipv4::any(), v2_data_port});
  kvnd::watcher().watch(socket_.fd(), direction::readable, receive_work_);
}

void v2_server::open_put(request& rq, response& rs) {
  unit_.how().shape(rs);
  // Without a wanted reply nothing is opened and no id is used up.
  if (!rs.reply_wanted) return;
  // The first id is 1; after 65535 the counter wraps to 0, and a session still held under a reused
  // id is replaced.
  const std::uint16_t id = ++counter_;  // consumed even when the open fails
  const v2::put_argument argument = v2::read_put_argument(rq.payload);
  unit_.check_acceptable(argument.name);
  if (argument.packet_size == 0) throw std::runtime_error("Invalid packet size!");
  if (argument.file_size == 0) throw std::runtime_error("Invalid file size!");
  auto s = std::make_unique<session>();
  s->client = {rq.sender, argument.port};
  s->name = argument.name;
  s->geometry = kvnd::ferrycast::packet_geometry(argument.file_size, argument.packet_size);
  s->received = kvnd::ferrycast::packet_flags(s->geometry.count());
  s->data.assign(argument.file_size, 0);
  sessions_[id] = std::move(s);
  v2::write_put_result(rs.out, {id, v2_data_port, 0});
}

void v2_server::open_get(request& rq, response& rs) {
  unit_.how().shape(rs);
  if (!rs.reply_wanted) return;
  const std::uint16_t id = ++counter_;
  const v2::get_argument argument = v2::read_get_argument(rq.payload);
  bytes data = unit_.file_for(argument.name);
  if (argument.rate == 0) throw std::runtime_error("Invalid data rate !");
  if (argument.packet_size == 0) throw std::runtime_error("Invalid packet size!");
  // Taken now because data is moved into the sender before the result is written.
  const auto size = static_cast<std::uint32_t>(data.size());
  // Each packet is charged 48 bytes on top of its own: 1,400 bytes at 512 kbit/s take (11,200,000
  // + 384,000) / 512 = 22,625 microseconds. The check above keeps the divisor from being zero, and
  // ULL makes the product 64 bits wide.
  const std::chrono::microseconds interval((argument.packet_size * 8000ULL + 384000) / argument.rate);
  auto s = std::make_unique<session>();
  s->client = {rq.sender, argument.port};
  s->name = argument.name;
  s->sender = std::make_unique<paced_sender>(std::move(data), argument.packet_size, interval);
  session& started = *s;
  sessions_[id] = std::move(s);
  started.tick = std::make_unique<ticker>([this, id, &started] { tick(id, started); });
  // Sending starts by itself one interval after the open; no answer from the client is needed.
  started.tick->after(interval);
  v2::write_get_result(rs.out, {id, v2_data_port, size});
}

void v2_server::receive() {
  for (int taken = 0; taken < receive_burst; ++taken) {
    std::uint8_t datagram[v2::max_datagram];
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

void v2_server::handle(std::span<const std::uint8_t> datagram, const net::endpoint& from) {
  if (unit_.how().silent()) return;
  io::packet::input_stream in(datagram);
  const v2::head h = v2::read_head(in);
  const auto found = sessions_.find(h.session);
  // A known id is not enough: the datagram must also come from the endpoint named in the open.
  if (found == sessions_.end() || found->second->client != from) return;
  session& s = *found->second;
  if (h.type == static_cast<std::uint16_t>(v2::message::terminate)) {
    sessions_.erase(found);
  } else if (s.sender) {
    handle_get(h.session, s, h.type, in);
  } else {
    handle_put(h.session, s, h.type, in);
  }
}

void v2_server::handle_put(std::uint16_t id, session& s, std::uint16_t type, io::packet::input_stream& in) {
  if (type == static_cast<std::uint16_t>(v2::message::data_packet)) {
    const auto number = in.read<std::uint32_t>();
    const auto bytes = in.rest();
    // Only the exact length of that packet number is taken, so a set flag means its whole range of
    // the file is filled.
    if (unit_.how().lose() || !s.geometry.fits(number, bytes.size()) || bytes.size() != s.geometry.length(number)) {
      return;
    }
    std::copy(bytes.begin(), bytes.end(), s.data.begin() + s.geometry.offset(number));
    s.received.set(number);
  } else if (type == static_cast<std::uint16_t>(v2::message::failures)) {
    // A complete file is taken before the empty list goes out, so that the
    // client's put returns only once the modem holds the file.
    const std::vector<std::uint32_t> missing = s.received.clear_ones(v2::max_listed);
    // Copied out because the answer still needs it after the erase below has destroyed s.
    const net::endpoint client = s.client;
    if (missing.empty()) {
      const std::string name = s.name;
      const bytes data = std::move(s.data);
      // With the session gone, a repeated query finds no id and gets no answer.
      sessions_.erase(id);
      unit_.received(name, data);
    }
    std::uint8_t answer[v2::max_datagram];
    io::packet::output_stream out(answer, sizeof answer);
    v2::write_failures_rsp(out, id, missing);
    send(out.data(), client);
  }
}

void v2_server::handle_get(std::uint16_t id, session& s, std::uint16_t type, io::packet::input_stream& in) {
  if (type != static_cast<std::uint16_t>(v2::message::failures_rsp)) return;
  const std::vector<std::uint32_t> listed = v2::read_listed(in);
  if (listed.empty()) {
    sessions_.erase(id);
    return;
  }
  // The list becomes work for next_step; the ticker, which may be waiting for the next poll, is
  // then moved to now.
  s.sender->resend(listed, paced_sender::clock::now());
  s.tick->after(std::chrono::seconds(0));
}

void v2_server::tick(std::uint16_t id, session& s) {
  const auto now = paced_sender::clock::now();
  for (int sent = 0; sent < send_burst; ++sent) {
    const paced_sender::step step = s.sender->next_step(now);
    switch (step.what) {
      case paced_sender::step::send_packet:
        send_packet(id, s, step.number);
        // Already due, as when the ticker ran late: the loop sends the next packet in the same
        // run, up to 32.
        if (step.next <= now) continue;
        s.tick->at(step.next);
        return;
      case paced_sender::step::poll:
        send_message(id, s, v2::message::failures);
        s.tick->at(step.next);
        return;
      case paced_sender::step::give_up:
        sessions_.erase(id);  // the client went away
        return;
    }
  }
  s.tick->at(now);
}

void v2_server::send_packet(std::uint16_t id, session& s, std::uint32_t number) {
  // The step is already counted as taken, so a lost packet goes out again only when the client
  // lists it.
  if (unit_.how().lose()) return;
  std::uint8_t datagram[v2::max_datagram];
  io::packet::output_stream out(datagram, sizeof datagram);
  v2::write(out, id, v2::message::data_packet);
  out.write<std::uint32_t>(number);
  const auto bytes = s.sender->packet(number);
  out.write_bytes(bytes.data(), bytes.size());
  send(out.data(), s.client);
}

void v2_server::send_message(std::uint16_t id, session& s, v2::message type) {
  // Room for the head alone, so this suits only messages without a body.
  std::uint8_t datagram[v2::head_size];
  io::packet::output_stream out(datagram, sizeof datagram);
  v2::write(out, id, type);
  send(out.data(), s.client);
}

void v2_server::send(std::span<const std::uint8_t> datagram, const net::endpoint& to) {
  try {
    socket_.send_to(datagram, to);
  } catch (const posix::error&) {
    // A full send buffer loses the datagram like the network would.
  }
}

}  // namespace modem_sim
