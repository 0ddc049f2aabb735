#include "daemon/ferrycast/manager.h"

#include <cerrno>
#include <stdexcept>

#include "common/ferrycast/v2/wire.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/net/would_block.h"
#include "common/param/parameter_set.h"
#include "common/posix/error.h"
#include "daemon/core/io_watcher.h"
#include "daemon/core/work_queue.h"
#include "daemon/ferrycast/session.h"

namespace kvnd::ferrycast {

namespace {
using direction = io_watcher::direction;

// Datagrams taken per wake-up before other work gets its turn.
constexpr int receive_burst = 64;
}  // namespace

manager::manager()
    : commands_(*this, {{multicommand::code::put, &manager::put}, {multicommand::code::get, &manager::get}}) {}

manager::~manager() {
  if (!socket_.is_open()) return;
  watcher().unwatch(socket_.fd(), direction::readable);
  // The queue holds a bare pointer to this member, so an item left there would run on a destroyed
  // manager.
  main_queue().remove(packet_handler_);
}

void manager::add_handler(std::string tag, v2::server::handler& h) { handlers_[std::move(tag)] = &h; }

std::chrono::seconds manager::read_idle_timeout(const parameter_set& params) {
  const int timeout = params.get_int_or("FERRYCAST-IDLE-TIMEOUT", default_idle_timeout_seconds);
  if (timeout <= 0) throw std::runtime_error("FERRYCAST-IDLE-TIMEOUT must be a positive number of seconds");
  return std::chrono::seconds(timeout);
}

void manager::on_load(const config_arg& arg) { idle_timeout_ = read_idle_timeout(arg.params); }

void manager::on_start() {
  if (socket_.is_open()) throw net::socket::already_open();
  socket_.open();
  try {
    socket_.set_reuse_address(true);
    socket_.set_non_blocking(true);
    socket_.bind({net::ipv4::any(), multicommand::ferrycast_data_port});
    watcher().watch(socket_.fd(), direction::readable, packet_handler_);
  } catch (...) {
    socket_.close();
    throw;
  }
  counter_ = 0;
}

void manager::on_stop() {
  sessions_.clear();
  sweep_.cancel();
  // The watch goes first: once unwatch returns, a wake-up already on its way
  // is in the queue, where remove finds it.
  watcher().unwatch(socket_.fd(), direction::readable);
  main_queue().remove(packet_handler_);
  socket_.close();
}

v2::server::handler& manager::handler_for(const std::string& name) const {
  for (const auto& [tag, h] : handlers_) {
    // The map is sorted, so the lexically first matching tag wins, not the longest: with tags "a"
    // and "ab", the name "xab" goes to the handler of "a".
    if (name.find(tag) != std::string::npos) return *h;
  }
  if (default_handler_ == nullptr) throw std::runtime_error("Invalid tag specified!");
  return *default_handler_;
}

void manager::put(request& rq, response& rs) {
  const std::uint16_t id = ++counter_;  // taken even when the open fails
  const v2::put_argument argument = v2::read_put_argument(rq.payload);
  v2::server::handler& h = handler_for(argument.name);
  ref_ptr<ostorage> storage = h.open_output(argument.name);
  if (!storage) throw std::runtime_error("No storage");
  storage->opened_by(rq.sender);
  auto session = std::make_unique<receiver>(
      *this, base::opening{id, {rq.sender, argument.port}, argument.packet_size, argument.name, h}, argument.file_size,
      std::move(storage));
  session->start();
  const std::uint16_t port = socket_.local_endpoint().port;
  enter(std::move(session), "No storage");
  v2::write_put_result(rs.out, {id, port, 0});
}

void manager::get(request& rq, response& rs) {
  const std::uint16_t id = ++counter_;
  const v2::get_argument argument = v2::read_get_argument(rq.payload);
  v2::server::handler& h = handler_for(argument.name);
  ref_ptr<istorage> storage = h.open_input(argument.name);
  if (!storage) throw std::runtime_error("unexpected: no content available");
  auto session = std::make_unique<xmitter>(
      *this, base::opening{id, {rq.sender, argument.port}, argument.packet_size, argument.name, h}, argument.rate,
      std::move(storage));
  session->start();
  const std::uint16_t port = socket_.local_endpoint().port;
  // Read before the move below empties the pointer.
  const std::uint32_t size = session->size();
  enter(std::move(session), "unexpected: no content available");
  v2::write_get_result(rs.out, {id, port, size});
}

void manager::enter(std::unique_ptr<base> session, const char* refusal) {
  const std::uint16_t id = session->id();
  std::uint64_t receiving = session->receiving();
  for (const auto& [open_id, open] : sessions_) {
    if (open_id != id) receiving += open->receiving();
  }
  const bool replacing = sessions_.count(id) != 0;
  // Identifiers recur once the 16-bit counter wraps. With 64 sessions open, a recurring one still
  // enters, as 64 - 1 is below the limit, while a new one is refused. Two puts of 64 MiB exactly
  // fill the receive space and pass.
  if (sessions_.size() - (replacing ? 1 : 0) >= max_sessions || receiving > receive_space) {
    throw std::runtime_error(refusal);
  }
  sessions_[id] = std::move(session);
  // A pending sweep is left alone: it is due no later than this session's own time-out and sets
  // the next time itself.
  if (!sweep_.pending()) sweep_.schedule_after(idle_timeout_);
}

// May destroy the session whose method is calling, so the caller must not touch its members
// afterwards.
void manager::end(std::uint16_t id) { sessions_.erase(id); }

void manager::receive_datagrams() {
  if (!socket_.is_open()) return;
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
    } catch (const std::exception&) {
      // Data-channel failures are silent: the datagram is dropped.
    }
  }
  watcher().watch(socket_.fd(), direction::readable, packet_handler_);
}

void manager::handle(std::span<const std::uint8_t> datagram, const net::endpoint& from) {
  io::packet::input_stream in(datagram);
  const v2::head head = v2::read_head(in);
  const auto found = sessions_.find(head.session);
  if (found == sessions_.end()) throw std::runtime_error("Session Id not found");
  base& session = *found->second;
  if (session.client() != from) throw std::runtime_error("unexpected data source");
  // Done before the session handles the datagram, because handling may end the session and leave
  // this reference dangling.
  session.touch(base::clock::now());
  session.handle(head.type, in);
}

void manager::send(std::span<const std::uint8_t> datagram, const net::endpoint& to) {
  try {
    socket_.send_to(datagram, to);
  } catch (const posix::error& failure) {
    if (!net::would_block(failure.code())) throw;
  }
}

void manager::sweep() {
  const auto now = base::clock::now();
  auto next = now + idle_timeout_;
  for (auto at = sessions_.begin(); at != sessions_.end();) {
    const auto quiet_until = at->second->active_at() + idle_timeout_;
    if (quiet_until <= now) {
      at = sessions_.erase(at);
    } else {
      // With a 120 s time-out and sessions last active at 100 s and 130 s, a sweep at 220 s
      // removes the first and comes back at 250 s.
      next = std::min(next, quiet_until);
      ++at;
    }
  }
  if (!sessions_.empty()) sweep_.schedule_at(next);
}

}  // namespace kvnd::ferrycast
