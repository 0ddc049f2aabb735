// The members of net::socket, net::udp_socket and net::tcp_socket, in memory.
// Each socket still holds a real descriptor (an eventfd), so that descriptors
// are opened and closed as with real sockets and a leak shows. One lock
// guards it all: a program's connection threads open and close sockets too.

#include "fuzz/support/memory_net.h"

#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "common/posix/error.h"

namespace fuzz::memory_net {

namespace {

struct state {
  std::deque<scripted> script;
  // Datagrams the program may receive now.
  std::deque<scripted> waiting;
  std::size_t sent = 0;
  std::vector<std::uint8_t> last_sent;
  net::endpoint destination{net::ipv4(10, 1, 1, 2), kvnd::multicommand::command_port};
  std::map<int, net::endpoint> bound;
  std::map<int, net::endpoint> connected;
  std::uint16_t next_port = 40000;
  // TCP: the bytes of the datagram being read, and how far.
  std::vector<std::uint8_t> stream;
  std::size_t stream_at = 0;
  // The descriptors of the sockets in memory, and the connections offered
  // to a listening one, by its descriptor.
  std::set<int> in_memory;
  std::set<int> listening;
  // Whether an interface has the address (any, loopback and everything
  // unless told otherwise).
  address_check has_address = [](net::ipv4) { return true; };
  std::map<int, std::deque<int>> offered;
};

std::recursive_mutex& mutex() {
  static std::recursive_mutex m;
  return m;
}

[[nodiscard]] std::lock_guard<std::recursive_mutex> guard() { return std::lock_guard(mutex()); }

state& current() {
  static state s;
  return s;
}

// Moves the datagrams that follow at once into the waiting queue.
void release_following() {
  state& s = current();
  // Stops at the first datagram marked after_send, so it and everything behind it stay in the
  // script even if later ones are unmarked.
  while (!s.script.empty() && !s.script.front().after_send) {
    s.waiting.push_back(std::move(s.script.front()));
    s.script.pop_front();
  }
}

void on_send(std::span<const std::uint8_t> bytes, const net::endpoint& to) {
  state& s = current();
  ++s.sent;
  s.last_sent.assign(bytes.begin(), bytes.end());
  s.destination = to;
  if (!s.script.empty()) {
    s.waiting.push_back(std::move(s.script.front()));
    s.script.pop_front();
  }
  release_following();
}

std::size_t take(std::span<std::uint8_t> buffer, net::endpoint& from) {
  state& s = current();
  if (s.waiting.empty()) throw posix::error(EAGAIN);
  scripted next = std::move(s.waiting.front());
  s.waiting.pop_front();
  release_following();
  from = next.stranger ? stranger : s.destination;
  const std::size_t size = std::min(buffer.size(), next.bytes.size());
  if (size != 0) std::memcpy(buffer.data(), next.bytes.data(), size);
  return size;
}

}  // namespace

// Bound and connected sockets stay as they are: they belong to the sockets
// still open.
void reset() {
  const auto hold = guard();
  state& s = current();
  s.script.clear();
  s.waiting.clear();
  s.sent = 0;
  s.last_sent.clear();
  s.destination = {net::ipv4(10, 1, 1, 2), kvnd::multicommand::command_port};
  s.stream.clear();
  s.stream_at = 0;
}

void add(scripted datagram) {
  const auto hold = guard();
  current().script.push_back(std::move(datagram));
  if (current().waiting.empty()) release_following();
}

void script(std::span<const std::uint8_t> input) {
  const auto hold = guard();
  while (!input.empty()) {
    scripted d;
    d.after_send = (input[0] & 1) != 0;
    d.stranger = (input[0] & 2) != 0;
    std::size_t length = 0;
    if (input.size() >= 3) length = std::size_t{input[1]} << 8 | input[2];
    input = input.subspan(std::min<std::size_t>(3, input.size()));
    length = std::min(length, input.size());
    d.bytes.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
    input = input.subspan(length);
    add(std::move(d));
  }
}

std::size_t sent_count() {
  const auto hold = guard();
  return current().sent;
}

std::vector<std::uint8_t> last_sent() {
  const auto hold = guard();
  return current().last_sent;
}

net::endpoint last_destination() {
  const auto hold = guard();
  return current().destination;
}

void set_address_check(address_check check) {
  const auto hold = guard();
  current().has_address = std::move(check);
}

bool offer_connection(std::uint16_t port, int fd) {
  const auto hold = guard();
  state& s = current();
  const auto listener = std::find_if(s.bound.begin(), s.bound.end(), [&](const auto& b) {
    return b.second.port == port && s.listening.contains(b.first);
  });
  if (listener == s.bound.end()) return false;
  s.offered[listener->first].push_back(fd);
  return ::eventfd_write(listener->first, 1) == 0;
}

}  // namespace fuzz::memory_net

namespace net {

using fuzz::memory_net::current;
using fuzz::memory_net::guard;

// The source is left with -1, so just one object closes the descriptor.
socket::socket(socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

socket& socket::operator=(socket&& other) noexcept {
  const auto hold = guard();
  if (this != &other) {
    if (fd_ >= 0) close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

socket::~socket() {
  const auto hold = guard();
  if (fd_ >= 0) close();
}

int socket::fd() const {
  const auto hold = guard();
  if (fd_ < 0) throw not_open();
  return fd_;
}

void socket::open(int) {
  const auto hold = guard();
  if (fd_ >= 0) throw already_open();
  fd_ = posix::check(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  current().in_memory.insert(fd_);
}

void socket::close() {
  const auto hold = guard();
  if (fd_ < 0) throw not_open();
  auto& s = current();
  s.bound.erase(fd_);
  s.connected.erase(fd_);
  s.in_memory.erase(fd_);
  s.listening.erase(fd_);
  if (const auto offered = s.offered.find(fd_); offered != s.offered.end()) {
    for (const int connection : offered->second) ::close(connection);
    s.offered.erase(offered);
  }
  ::close(std::exchange(fd_, -1));
}

// Options have no effect here; fd() is called for its exception when the socket is not open.
void socket::set_option(int, int, int) { fd(); }
void socket::set_non_blocking(bool) { fd(); }
void socket::set_type_of_service(std::uint8_t) { fd(); }
void socket::set_broadcast(bool) { fd(); }
void socket::set_reuse_address(bool) { fd(); }
void socket::set_receive_timeout_ms(int) { fd(); }

void socket::bind(const endpoint& local) {
  const auto hold = guard();
  endpoint at = local;
  if (at.port == 0) at.port = current().next_port++;
  current().bound[fd()] = at;
}

endpoint socket::local_endpoint() const {
  const auto hold = guard();
  const auto found = current().bound.find(fd());
  return found == current().bound.end() ? endpoint{} : found->second;
}

void udp_socket::open() { socket::open(0); }

void udp_socket::send_to(std::span<const std::uint8_t> bytes, const endpoint& to) {
  const auto hold = guard();
  fd();
  fuzz::memory_net::on_send(bytes, to);
}

std::size_t udp_socket::receive_from(std::span<std::uint8_t> buffer, endpoint& from) {
  const auto hold = guard();
  fd();
  return fuzz::memory_net::take(buffer, from);
}

bool udp_socket::wait_readable(int) const {
  const auto hold = guard();
  fd();
  return !current().waiting.empty();
}

void udp_socket::connect(const endpoint& peer) {
  const auto hold = guard();
  current().connected[fd()] = peer;
}

void udp_socket::send(std::span<const std::uint8_t> bytes) {
  const auto hold = guard();
  const auto found = current().connected.find(fd());
  if (found == current().connected.end()) throw posix::error(EDESTADDRREQ);
  fuzz::memory_net::on_send(bytes, found->second);
}

std::size_t udp_socket::receive(std::span<std::uint8_t> buffer) {
  const auto hold = guard();
  fd();
  endpoint from;
  return fuzz::memory_net::take(buffer, from);
}

void udp_socket::set_multicast_interface(ipv4) { fd(); }
void udp_socket::set_multicast_ttl(int) { fd(); }
// As the kernel does: a membership on an address that no interface has
// fails with ENODEV.
void udp_socket::join_group(ipv4, ipv4 interface_address) {
  const auto hold = guard();
  fd();
  if (!fuzz::memory_net::current().has_address(interface_address)) throw posix::error(ENODEV);
}

void udp_socket::leave_group(ipv4, ipv4 interface_address) {
  const auto hold = guard();
  fd();
  if (!fuzz::memory_net::current().has_address(interface_address)) throw posix::error(ENODEV);
}

void tcp_socket::open() { socket::open(0); }

void tcp_socket::connect(const endpoint& peer) {
  const auto hold = guard();
  current().connected[fd()] = peer;
}

// A listening socket is readable while connections are offered to it
// (offer_connection); an accept takes the first, else finds nothing.
void tcp_socket::listen(int) {
  const auto hold = guard();
  current().listening.insert(fd());
}

tcp_socket tcp_socket::accept(endpoint* peer) {
  const auto hold = guard();
  auto& offered = current().offered[fd()];
  if (offered.empty()) throw posix::error(EAGAIN);
  const int connection = offered.front();
  offered.pop_front();
  eventfd_t count = 0;
  if (offered.empty()) ::eventfd_read(fd(), &count);
  if (peer != nullptr) *peer = fuzz::memory_net::stranger;
  return tcp_socket(connection);
}

void tcp_socket::send_all(std::span<const std::uint8_t>) {
  const auto hold = guard();
  fd();
  ++current().sent;
}

// The scripted datagrams' bytes one after the other; 0 (closed) at the end.
std::size_t tcp_socket::receive_some(std::span<std::uint8_t> buffer) {
  const auto hold = guard();
  fd();
  auto& s = current();
  while (s.stream_at == s.stream.size()) {
    if (s.waiting.empty() && s.script.empty()) return 0;
    if (s.waiting.empty()) fuzz::memory_net::release_following();
    if (s.waiting.empty()) {
      s.waiting.push_back(std::move(s.script.front()));
      s.script.pop_front();
    }
    s.stream = std::move(s.waiting.front().bytes);
    s.waiting.pop_front();
    s.stream_at = 0;
  }
  const std::size_t size = std::min(buffer.size(), s.stream.size() - s.stream_at);
  std::memcpy(buffer.data(), s.stream.data() + s.stream_at, size);
  s.stream_at += size;
  return size;
}

}  // namespace net

// A socket in memory shut down wakes every wait on it, as a real one does:
// a count makes its eventfd readable. Real sockets are shut down.
extern "C" int shutdown(int fd, int how) {
  {
    const auto hold = fuzz::memory_net::guard();
    if (fuzz::memory_net::current().in_memory.contains(fd)) return ::eventfd_write(fd, 1);
  }
  return static_cast<int>(::syscall(SYS_shutdown, fd, how));
}
