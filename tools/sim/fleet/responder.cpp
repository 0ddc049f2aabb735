/*
 * Answers framed command requests for many simulated units from one UDP socket, on a thread of its
 * own. The constructor indexes the units by address, binds the socket and starts run(), which
 * polls the socket and a stop event and hands arriving datagrams to serve_one(). That finds the
 * unit by the datagram's destination address, lets answer() build the reply and sends it from that
 * same address. answer() walks the frame and has execute() write each result. mutex_ guards the
 * unit table, shared between the thread and with_units().
 */
#include "tools/sim/fleet/responder.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "common/io/error.h"
#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/mcmd/reply_status.h"
#include "common/posix/error.h"

namespace fleet_sim {

namespace {

namespace code = kvnd::multicommand::code;

// All results of one request share this many bytes, so a command late in a frame has less room
// than the first.
constexpr std::size_t reply_size = 1468;

using io::packet::input_stream;
using io::packet::output_stream;

std::uint32_t wall_now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// The ages a log read walks, as the unit's read commands walk them.
template <class Ring>
std::vector<std::size_t> ages(const Ring& ring, std::int32_t start, std::int32_t count) {
  const auto n = static_cast<std::int64_t>(ring.size());
  // A negative start counts back from the end of the ring. With 10 entries, start -1 becomes 9;
  // count -3 then walks 9, 8, 7, while count 5 yields only 9 because the walk stops at the edge
  // instead of wrapping.
  std::int64_t s = start < 0 ? start + n : start;
  std::vector<std::size_t> out;
  if (count > 0) {
    for (std::int64_t i = 0; i < count && s + i >= 0 && s + i < n; ++i) out.push_back(static_cast<std::size_t>(s + i));
  } else {
    // Widened before negating, since the lowest 32-bit count has no positive counterpart. A count
    // of zero also lands here and walks nothing.
    for (std::int64_t i = 0; i < -static_cast<std::int64_t>(count) && s - i >= 0 && s - i < n; ++i) {
      out.push_back(static_cast<std::size_t>(s - i));
    }
  }
  return out;
}

template <class Ring, class Write>
void read_log(const Ring& ring, input_stream& in, output_stream& out, Write write) {
  const auto start = in.read<std::int32_t>();
  const auto count = in.read<std::int32_t>();
  const auto walk = ages(ring, start, count);
  out.write<std::uint8_t>(0);
  out.write<std::uint32_t>(static_cast<std::uint32_t>(walk.size()));
  // Only a backward read carries the ring's total size, placed between the entry count and the
  // entries.
  if (count < 0) out.write<std::uint32_t>(static_cast<std::uint32_t>(ring.size()));
  for (const std::size_t age : walk) write(out, ring[age]);
}

void read_decisions(const simulated_unit& u, input_stream& in, output_stream& out) {
  const auto skip = in.read<std::uint32_t>();
  const auto wanted = in.read<std::uint32_t>();
  out.write<std::uint8_t>(0);
  out.write<std::uint32_t>(static_cast<std::uint32_t>(u.decisions.size()));
  std::vector<std::uint8_t> body;
  std::uint32_t written = 0;
  // Four bytes are held back for the number of records, which is written after the loop but
  // precedes the records in the reply.
  const std::size_t room = out.remaining() >= 4 ? out.remaining() - 4 : 0;
  for (std::size_t age = skip; age < u.decisions.size() && written < wanted; ++age) {
    std::uint8_t scratch[4096];
    // Each record is encoded aside first, because its size must be known before deciding whether
    // it still fits. Unlike read_log, this read ends early with the records that fit.
    output_stream one(scratch, sizeof scratch);
    // The deque is oldest first and age 0 means the newest: with 64 decisions and skip 2, the
    // first one sent is index 61.
    kvnd::trace::write_decision(one, u.decisions[u.decisions.size() - 1 - age]);
    if (body.size() + one.written() > room) break;
    body.insert(body.end(), scratch, scratch + one.written());
    ++written;
  }
  out.write<std::uint32_t>(written);
  out.write_bytes(body.data(), body.size());
}

void list_areas(const simulated_unit& u, input_stream& in, output_stream& out) {
  const auto skip = in.read<std::uint32_t>();
  const auto most = in.read<std::uint32_t>();
  out.write<std::uint8_t>(0);
  out.write<std::uint32_t>(static_cast<std::uint32_t>(u.areas.size()));
  // Clamping skip first keeps the subtraction below from wrapping: with 2 areas and skip 5, first
  // is 2 and count is 0. The total sent before it still says 2.
  const std::size_t first = std::min<std::size_t>(skip, u.areas.size());
  const std::size_t count = std::min<std::size_t>(most, u.areas.size() - first);
  out.write<std::uint32_t>(static_cast<std::uint32_t>(count));
  for (std::size_t i = first; i < first + count; ++i) kvnd::status::write_service_area_record(out, u.areas[i]);
}

void list_bounds(const simulated_unit& u, input_stream& in, output_stream& out) {
  const auto it = u.bounds.find(in.read<std::uint32_t>());
  out.write<std::uint8_t>(0);
  // An area without bounds is a successful, empty list, not a failure.
  if (it == u.bounds.end()) {
    out.write<std::uint32_t>(0);
    return;
  }
  out.write<std::uint32_t>(static_cast<std::uint32_t>(it->second.size()));
  for (const auto& b : it->second) {
    out.write<std::uint32_t>(b.id);
    out.write_text(b.name);
  }
}

// One command into out; false when the unit has no such command.
bool execute(simulated_unit& u, std::uint16_t code, input_stream& in, output_stream& out, std::uint32_t now) {
  // The parameter does not hide the namespace here: a name before :: is looked up among namespaces
  // and types only. Wide and narrow codes share one result layout.
  switch (code) {
    case code::status_report:
    case code::status_report_wide: {
      // The two time fields are filled in on a copy, so they are fresh in each reply and the
      // stored report stays as tests set it.
      kvnd::status::status_report r = u.report;
      r.last_poll = now;
      r.seconds_running = now - u.started;
      kvnd::status::write_status_report(out, r);
      return true;
    }
    case code::status_text:
    case code::status_text_wide:
      kvnd::status::write_status_text(out, u.text);
      return true;
    case code::read_events:
    case code::read_events_wide:
      read_log(u.events, in, out, editor::write_event_record);
      return true;
    case code::read_tracking_records:
      read_log(u.track, in, out, editor::write_tracking_record);
      return true;
    case code::read_decision_records:
      read_decisions(u, in, out);
      return true;
    case code::list_service_areas:
    case code::list_service_areas_wide:
      list_areas(u, in, out);
      return true;
    case code::list_service_bounds:
    case code::list_service_bounds_wide:
      list_bounds(u, in, out);
      return true;
    case code::registration_acknowledgement:
      // Nothing is written, so the reply carries a result of length zero, which a sender can tell
      // from a refusal.
      ++u.acknowledgements;
      return true;
    case code::version: {
      const std::uint8_t version[] = {0x80, 5, 1, 1, 1};
      out.write_bytes(version, sizeof version);
      return true;
    }
    case code::version_level:
      out.write<std::uint8_t>(0);
      out.write<std::uint32_t>(2);
      return true;
    default:
      return false;
  }
}

}  // namespace

// Touches no socket and takes no lock, so a caller sharing the unit with the thread must hold the
// table's lock. An empty vector means no reply at all.
std::vector<std::uint8_t> responder::answer(simulated_unit& unit, std::span<const std::uint8_t> request,
                                            std::uint32_t now) {
  if (unit.silent) return {};
  std::uint8_t buffer[reply_size];
  output_stream out(buffer, sizeof buffer);
  try {
    input_stream in(request);
    const auto version = in.read<std::uint8_t>();
    if (version > 2 || in.read<std::uint8_t>() != 0x43) return {};
    out.write<std::uint8_t>(version);
    out.write<std::uint8_t>(0x44);
    // Version 2 frames carry a 16-bit value after the type byte, which is returned unchanged.
    if (version == 2) out.write<std::uint16_t>(in.read<std::uint16_t>());
    const auto count = in.read<std::uint8_t>();
    out.write<std::uint8_t>(count);
    for (unsigned i = 0; i < count; ++i) {
      const std::uint16_t code = version == 0 ? in.read<std::uint8_t>() : in.read<std::uint16_t>();
      // The command gets a stream limited to its own payload, so it cannot read into the next
      // command.
      input_stream payload = in.sub_stream(in.read<std::uint16_t>());
      if (version != 0) out.write<std::uint16_t>(code);
      // The length is known only once the result is written, so its place is kept and filled in
      // below. The mark comes after it: the length does not count itself.
      auto length = out.reserve<std::uint16_t>();
      const std::size_t mark = out.written();
      try {
        if (!execute(unit, code, payload, out, now)) {
          out.write<std::uint8_t>(kvnd::multicommand::unsupported_status);
          const std::string text =
              "This device does not support requested multi-command (" + std::to_string(code) + ")";
          out.write_bytes(text.data(), text.size());
        }
      } catch (const std::exception& failure) {
        // Drops whatever the failed command had already written, so its result is just the status
        // and the message. Later commands in the frame still run.
        out.truncate(mark);
        out.write<std::uint8_t>(kvnd::multicommand::failed_status);
        out.write_bytes(failure.what(), std::strlen(failure.what()));
      }
      length.set(static_cast<std::uint16_t>(out.written() - mark));
    }
  } catch (const io::error&) {
    return {};  // a frame cut short, dropped as the unit drops it
  }
  return std::vector<std::uint8_t>(buffer, buffer + out.written());
}

responder::responder(std::vector<simulated_unit> units, double loss) : units_(std::move(units)), loss_(loss) {
  // Built only here and holding indexes, so with_units callers must not reorder or remove units or
  // change their addresses. If two units share an address, the later one answers.
  for (std::size_t i = 0; i < units_.size(); ++i) by_address_[units_[i].address.value()] = i;
  socket_.open();
  socket_.set_reuse_address(true);
  const int on = 1;
  // Bound to every address, the socket would otherwise not tell which one a datagram was sent to,
  // and so which unit it is for.
  posix::check(::setsockopt(socket_.fd(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on));
  // A wish, not a requirement: the kernel limits the size to its own maximum, so the result is not
  // checked.
  const int size = 8 * 1024 * 1024;
  ::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  socket_.bind({net::ipv4::any(), kvnd::multicommand::command_port});
  stop_event_ = posix::check(::eventfd(0, EFD_CLOEXEC));
  // Started last, because run() uses the socket and the stop event at once.
  thread_ = std::thread([this] { run(); });
}

responder::~responder() {
  const std::uint64_t one = 1;
  // Without this wake-up the join below would wait forever, hence the abort. The event is closed
  // only after the join, while nothing polls it any more.
  if (::write(stop_event_, &one, sizeof one) < 0) std::abort();
  thread_.join();
  ::close(stop_event_);
}

void responder::with_units(const std::function<void(std::vector<simulated_unit>&)>& f) {
  // The mutex is not recursive, so f must not call with_units again. Requests wait while f runs.
  const std::lock_guard lock(mutex_);
  f(units_);
}

// Takes no lock itself and throws std::out_of_range for an address not in the table.
simulated_unit& responder::unit_at(net::ipv4 address) { return units_.at(by_address_.at(address.value())); }

void responder::run() {
  for (;;) {
    pollfd entries[2] = {{socket_.fd(), POLLIN, 0}, {stop_event_, POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      posix::throw_errno();
    }
    // Looked at before the socket, so stopping wins over requests still queued.
    if (entries[1].revents != 0) return;
    if (entries[0].revents != 0) serve_one();
  }
}

namespace {

// A datagram with the address it was sent to.
struct received {
  std::size_t size = 0;
  sockaddr_in from{};
  in_addr to{};
};

std::optional<received> receive_request(int fd, std::span<std::uint8_t> buffer) {
  received r;
  char control[CMSG_SPACE(sizeof(in_pktinfo))];
  iovec vector{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_name = &r.from;
  message.msg_namelen = sizeof r.from;
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = ::recvmsg(fd, &message, MSG_DONTWAIT);
  if (got < 0) {
    // Nothing queued ends the caller's loop. An interrupted call does too, and loses nothing: poll
    // reports a waiting datagram again.
    if (errno == EAGAIN || errno == EINTR) return std::nullopt;
    posix::throw_errno();
  }
  r.size = static_cast<std::size_t>(got);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      // The destination address from the packet's header, in network byte order.
      r.to = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_addr;
    }
  }
  return r;
}

// From the address the request was sent to, as the unit itself would.
bool send_reply(int fd, const received& request, std::span<const std::uint8_t> reply) {
  char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  // iovec has no const form; sendmsg only reads from it.
  iovec vector{const_cast<std::uint8_t*>(reply.data()), reply.size()};
  sockaddr_in to = request.from;
  msghdr out{};
  out.msg_name = &to;
  out.msg_namelen = sizeof to;
  out.msg_iov = &vector;
  out.msg_iovlen = 1;
  out.msg_control = control;
  out.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&out);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  // Sets the source address of the reply. Left to itself, the kernel would choose one by route,
  // and the sender could not match the reply to the unit it asked.
  info.ipi_spec_dst = request.to;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  return ::sendmsg(fd, &out, 0) >= 0;
}

}  // namespace

void responder::serve_one() {
  std::uint8_t buffer[1544];
  // Empties the queue before returning to poll, so a burst costs one wake-up.
  while (const auto request = receive_request(socket_.fd(), buffer)) {
    ++requests_;
    std::vector<std::uint8_t> reply;
    {
      const std::lock_guard lock(mutex_);
      // The table is keyed in host byte order, so the address is converted first. Datagrams for
      // unknown addresses count in requests_ but in no unit's own count.
      const auto it = by_address_.find(ntohl(request->to.s_addr));
      if (it == by_address_.end()) continue;
      ++units_[it->second].requests;
      // The draw lies in [0, 1), so a loss of 0.25 drops about a quarter and 1 drops everything.
      // The unit has already counted the request.
      if (loss_ > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < loss_) continue;
      reply = answer(units_[it->second], std::span(buffer, request->size), wall_now());
    }
    // Sent after the lock is released, so with_units does not wait for the network. Only replies
    // the kernel accepted are counted.
    if (!reply.empty() && send_reply(socket_.fd(), *request, reply)) ++replies_;
  }
}

}  // namespace fleet_sim
