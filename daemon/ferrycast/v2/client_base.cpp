#include "daemon/ferrycast/v2/client_base.h"

#include "common/ferrycast/v2/client_error.h"
#include "common/ferrycast/v2/codes.h"
#include "common/ferrycast/v2/wire.h"
#include "common/io/output_stream.h"
#include "common/mcmd/ports.h"
#include "common/posix/error.h"

namespace kvnd::ferrycast::v2::client {

namespace {
constexpr std::uint8_t type_of_service = 0xC0;
constexpr std::uint8_t frame_version = 0;
constexpr std::uint8_t single_request = 0x43;
constexpr std::uint8_t single_reply = 0x44;
constexpr std::size_t reply_head_size = 5;  // version, type, count, result length

// Runs a socket call, turning its system error into {socket, minor, code}.
template <class Call>
void socket_step(std::uint32_t minor, Call&& call) {
  try {
    call();
  } catch (const posix::error& failure) {
    throw error(stage::socket, minor, static_cast<std::uint32_t>(failure.code()));
  }
}
}  // namespace

base::transfer_socket::transfer_socket(base& owner) : owner_(owner) { owner_.open_socket(); }

base::transfer_socket::~transfer_socket() { owner_.close_socket(); }

void base::open_socket() {
  if (socket_.is_open()) throw error(stage::socket, fault::already_created, static_cast<std::uint32_t>(socket_.fd()));
  socket_step(fault::create, [&] { socket_.open(); });
  try {
    socket_step(fault::io_control, [&] { socket_.set_type_of_service(type_of_service); });
    socket_step(fault::bind, [&] { socket_.bind({net::ipv4::any(), 0}); });
    socket_step(fault::sock_name, [&] { port_ = socket_.local_endpoint().port; });
  } catch (...) {
    close_socket();
    throw;
  }
}

void base::close_socket() {
  if (socket_.is_open()) socket_.close();
}

io::packet::input_stream base::open(std::uint8_t code, std::span<const std::uint8_t> argument) {
  std::uint8_t request[max_datagram];
  io::packet::output_stream frame(request, sizeof request);
  try {
    frame.write<std::uint8_t>(frame_version);
    frame.write<std::uint8_t>(single_request);
    frame.write<std::uint8_t>(1);
    frame.write<std::uint8_t>(code);
    frame.write<std::uint16_t>(static_cast<std::uint16_t>(argument.size()));
    frame.write_bytes(argument.data(), argument.size());
  } catch (const io::overflow&) {
    throw error(stage::initialize, fault::size, static_cast<std::uint32_t>(argument.size()));
  }

  std::optional<std::size_t> size;
  for (unsigned attempt = 0; attempt < config_.attempts && !size; ++attempt) {
    try {
      socket_.send_to(frame.data(), {peer_, multicommand::command_port});
    } catch (const posix::error& failure) {
      throw error(stage::initialize, fault::write, static_cast<std::uint32_t>(failure.code()));
    }
    size = await_reply();
  }
  if (!size) throw error(stage::initialize_rsp, fault::retries_exhausted, config_.attempts);

  if (*size < 2) throw error(stage::initialize_rsp, fault::size, static_cast<std::uint32_t>(*size));
  if (buffer_[1] != single_reply) throw error(stage::initialize_rsp, fault::command_id, buffer_[1]);
  if (*size < reply_head_size) throw error(stage::initialize_rsp, fault::size, static_cast<std::uint32_t>(*size));
  const std::uint32_t length = std::uint32_t{buffer_[3]} << 8 | buffer_[4];
  if (*size != length + reply_head_size) throw error(stage::initialize_rsp, fault::size, length);
  return io::packet::input_stream(buffer_ + reply_head_size, length);
}

std::optional<std::size_t> base::await_reply() {
  // Only what comes from the peer's command port is the reply; anything else
  // (early data of a previous attempt's session) is dropped.
  const auto until = std::chrono::steady_clock::now() + config_.wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_readable(stage::initialize_rsp, left)) return std::nullopt;
    net::endpoint from;
    const std::size_t size = receive_from(stage::initialize_rsp, from);
    if (from == net::endpoint{peer_, multicommand::command_port}) return size;
  }
}

void base::attach(std::uint16_t session, std::uint16_t data_port) {
  session_ = session;
  server_ = {peer_, data_port};
}

void base::send(std::uint32_t stage, std::span<const std::uint8_t> datagram) {
  try {
    socket_.send_to(datagram, server_);
  } catch (const posix::error& failure) {
    throw error(stage, fault::write, static_cast<std::uint32_t>(failure.code()));
  }
}

std::optional<io::packet::input_stream> base::receive(std::uint32_t stage) {
  if (!wait_readable(stage, config_.wait)) return std::nullopt;
  net::endpoint from;
  const std::size_t size = receive_from(stage, from);
  if (from != server_) throw error(stage, fault::read, 0);
  return io::packet::input_stream(buffer_, size);
}

bool base::wait_readable(std::uint32_t stage, std::chrono::milliseconds wait) {
  try {
    return socket_.wait_readable(static_cast<int>(wait.count()));
  } catch (const posix::error& failure) {
    throw error(stage, fault::wait, static_cast<std::uint32_t>(failure.code()));
  }
}

std::size_t base::receive_from(std::uint32_t stage, net::endpoint& from) {
  try {
    return socket_.receive_from(buffer_, from);
  } catch (const posix::error& failure) {
    throw error(stage, fault::read, static_cast<std::uint32_t>(failure.code()));
  }
}

}  // namespace kvnd::ferrycast::v2::client
