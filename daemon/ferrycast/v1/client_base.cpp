#include "daemon/ferrycast/v1/client_base.h"

#include <cerrno>

#include "common/mcmd/ports.h"
#include "common/net/would_block.h"
#include "common/posix/error.h"
#include "daemon/ferrycast/v1/client_error.h"
#include "daemon/ferrycast/v1/codes.h"

namespace kvnd::ferrycast::v1::client {

namespace {
constexpr std::uint8_t type_of_service = 0xC0;
constexpr int multicast_ttl = 10;
}  // namespace

base::transfer_socket::transfer_socket(base& owner) : owner_(owner) { owner_.open_socket(); }

base::transfer_socket::~transfer_socket() { owner_.close_socket(); }

void base::open_socket() {
  if (socket_.is_open()) throw error(stage::socket, fault::already_created, static_cast<std::uint32_t>(socket_.fd()));
  socket_.open();
  try {
    socket_.set_multicast_interface(config_.interface_address);
    socket_.set_multicast_ttl(multicast_ttl);
    socket_.set_type_of_service(type_of_service);
    socket_.bind({net::ipv4::any(), 0});
    socket_.connect({peer_, multicommand::ferrycast_v1_port});
  } catch (...) {
    close_socket();
    throw;
  }
}

void base::close_socket() {
  if (socket_.is_open()) socket_.close();
}

void base::send(std::span<const std::uint8_t> datagram) {
  try {
    socket_.send(datagram);
  } catch (const posix::error& failure) {
    if (!net::would_block(failure.code())) throw;
  }
}

std::optional<io::packet::input_stream> base::receive() {
  // Waits once at most: with the default settings, 8000 ms without a datagram yield nothing.
  if (!socket_.wait_readable(static_cast<int>(config_.wait.count()))) return std::nullopt;
  try {
    // Each call fills the same buffer_, so finish with one datagram before receiving the next.
    const std::size_t size = socket_.receive(buffer_);
    return io::packet::input_stream(buffer_, size);
  } catch (const posix::error& failure) {
    if (!net::would_block(failure.code())) throw;
    return std::nullopt;
  }
}

head base::read_head_of(io::packet::input_stream& datagram, std::uint32_t stage) {
  if (datagram.remaining() < head_size) {
    throw error(stage, fault::size, static_cast<std::uint32_t>(datagram.remaining()));
  }
  return read_head(datagram);
}

}  // namespace kvnd::ferrycast::v1::client
