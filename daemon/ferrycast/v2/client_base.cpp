#include "daemon/ferrycast/v2/client_base.h"

#include "common/ferrycast/v2/client_error.h"
#include "common/ferrycast/v2/codes.h"
#include "common/ferrycast/v2/wire.h"
#include "common/mcmd/ports.h"
#include "common/posix/error.h"

namespace kvnd::ferrycast::v2::client {

namespace {
constexpr std::uint8_t type_of_service = 0xC0;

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
  // One object runs one transfer at a time: opening while the socket is in use fails, with its
  // descriptor as the code.
  if (socket_.is_open()) throw error(stage::socket, fault::already_created, static_cast<std::uint32_t>(socket_.fd()));
  socket_step(fault::create, [&] { socket_.open(); });
  try {
    socket_step(fault::io_control, [&] { socket_.set_type_of_service(type_of_service); });
    socket_step(fault::bind, [&] { socket_.bind({net::ipv4::any(), 0}); });
    // Binding to port 0 leaves the choice to the system, so the port is known only afterwards. The
    // derived clients put it in the argument of their open command.
    socket_step(fault::sock_name, [&] { port_ = socket_.local_endpoint().port; });
  } catch (...) {
    // When this throws, the transfer_socket constructor has not finished and its destructor will
    // not run, so the socket must be closed here.
    close_socket();
    throw;
  }
}

void base::close_socket() {
  if (socket_.is_open()) socket_.close();
}

std::span<const std::uint8_t> base::open(std::uint8_t code, std::span<const std::uint8_t> argument) {
  std::uint8_t buffer[max_datagram];
  const auto request = engine::open_request(code, argument, buffer);

  std::optional<std::size_t> size;
  for (unsigned attempt = 0; attempt < config_.attempts && !size; ++attempt) {
    try {
      socket_.send_to(request, {peer_, multicommand::command_port});
    } catch (const posix::error& failure) {
      throw error(stage::initialize, fault::write, static_cast<std::uint32_t>(failure.code()));
    }
    size = await_reply();
  }
  if (!size) throw error(stage::initialize_rsp, fault::retries_exhausted, config_.attempts);
  return engine::open_result({buffer_, *size});
}

std::optional<std::size_t> base::await_reply() {
  // Only what comes from the peer's command port is the reply; anything else
  // (early data of a previous attempt's session) is dropped.
  const auto until = std::chrono::steady_clock::now() + config_.wait;
  for (;;) {
    // Rounded up, so that no wait ends before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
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

std::optional<std::span<const std::uint8_t>> base::receive(std::uint32_t stage) {
  if (!wait_readable(stage, config_.wait)) return std::nullopt;
  net::endpoint from;
  const std::size_t size = receive_from(stage, from);
  if (from != server_) throw error(stage, fault::read, 0);
  return std::span<const std::uint8_t>(buffer_, size);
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
