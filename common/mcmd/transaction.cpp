#include "common/mcmd/transaction.h"

#include <limits>
#include <stdexcept>

#include "common/mcmd/ports.h"
#include "common/posix/error.h"

namespace kvnd::multicommand {

namespace {
constexpr std::uint8_t narrow_frame = 0;
constexpr std::uint8_t wide_frame = 1;
constexpr std::uint8_t single_reply_request = 0x43;
constexpr std::uint8_t single_reply = 0x44;
constexpr std::uint8_t type_of_service = 0xC0;
}  // namespace

transaction::transaction(net::ipv4 peer, unsigned attempts, std::chrono::milliseconds wait, std::uint8_t code,
                         bool mark_type_of_service)
    : version_(narrow_frame),
      peer_(peer),
      attempts_(attempts),
      wait_(wait),
      frame_(request_buffer_, sizeof request_buffer_) {
  open_frame(mark_type_of_service);
  add_code(code);
}

transaction::transaction(net::ipv4 peer, unsigned attempts, std::chrono::milliseconds wait, wide_code code,
                         bool mark_type_of_service)
    : version_(wide_frame),
      peer_(peer),
      attempts_(attempts),
      wait_(wait),
      frame_(request_buffer_, sizeof request_buffer_) {
  open_frame(mark_type_of_service);
  add_code(code.value);
}

void transaction::open_frame(bool mark_type_of_service) {
  // Bound on demand: the first send gives the socket its ephemeral port, as a
  // bind to port 0 would, without a call of its own.
  socket_.open();
  if (mark_type_of_service) socket_.set_type_of_service(type_of_service);
  frame_.write<std::uint8_t>(version_);
  frame_.write<std::uint8_t>(single_reply_request);
  count_ = frame_.reserve<std::uint8_t>();
}

// The length counts the bytes after the length field itself: with payload_start_ at 6 and 10 bytes
// written, it is 4. The command count is refreshed at the same time.
void transaction::end_command() {
  length_.set(static_cast<std::uint16_t>(frame_.written() - payload_start_));
  count_.set(commands_);
}

void transaction::add_code(std::uint16_t code) {
  if (commands_ > 0) end_command();
  if (commands_ == std::numeric_limits<std::uint8_t>::max()) throw io::overflow();
  if (version_ == wide_frame) {
    frame_.write<std::uint16_t>(code);
  } else {
    frame_.write<std::uint8_t>(static_cast<std::uint8_t>(code));
  }
  length_ = frame_.reserve<std::uint16_t>();
  payload_start_ = frame_.written();
  if (commands_ == 0) first_code_ = code;
  ++commands_;
}

void transaction::add_command(wide_code code) {
  if (version_ != wide_frame) throw std::invalid_argument("a 16-bit command code needs a frame of version 1");
  add_code(code.value);
}

net::endpoint transaction::local_endpoint() {
  // Port 0 lets the kernel choose. A socket that already has a port, from here or from a send,
  // must not be bound again.
  if (!bound_) {
    socket_.bind({net::ipv4::any(), 0});
    bound_ = true;
  }
  return socket_.local_endpoint();
}

// Empties the queue without blocking, so that leftovers of an earlier attempt are not read as the
// answer to the next one.
void transaction::discard_waiting() {
  std::uint8_t scratch[256];
  net::endpoint from;
  while (socket_.wait_readable(0)) socket_.receive_from(scratch, from);
}

bool transaction::answers(const net::endpoint& from, std::size_t size) const {
  // From the peer, of this frame's version and reply type, with a count; a
  // wide reply with results names the request's first code. What the
  // results then hold is read (and may fail) as the caller reads them.
  if (from.address != peer_ || size < 3) return false;
  if (reply_buffer_[0] != version_ || reply_buffer_[1] != single_reply) return false;
  if (version_ != wide_frame || reply_buffer_[2] == 0) return true;
  return size >= 5 && (reply_buffer_[3] << 8 | reply_buffer_[4]) == first_code_;
}

bool transaction::await_reply(std::chrono::milliseconds wait, std::size_t& size) {
  // One deadline from the send: datagrams that do not answer the request
  // are dropped and do not give the peer more time.
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0 || !socket_.wait_readable(static_cast<int>(left.count()))) return false;
    net::endpoint from;
    size = socket_.receive_from(reply_buffer_, from);
    if (answers(from, size)) return true;
  }
}

void transaction::attempt() {
  end_command();
  if (bound_) discard_waiting();
  socket_.send_to(frame_.data(), {peer_, command_port});
  bound_ = true;
}

bool transaction::take_reply() {
  while (socket_.wait_readable(0)) {
    net::endpoint from;
    const std::size_t size = socket_.receive_from(reply_buffer_, from);
    if (answers(from, size)) {
      decode(size);
      return true;
    }
  }
  return false;
}

void transaction::send() {
  for (unsigned i = 0; i < attempts_; ++i) {
    attempt();
    std::size_t size = 0;
    if (await_reply(wait_, size)) {
      decode(size);
      return;
    }
  }
  throw timeout();
}

void transaction::decode(std::size_t size) {
  reply_ = io::packet::input_stream(reply_buffer_, size);
  reply_.expect<unsigned char>(version_);
  reply_.expect<unsigned char>(single_reply);
  has_result_ = reply_.read<std::uint8_t>() != 0;
  if (has_result_) next_result();
}

void transaction::next_result() {
  // A wide frame's reply repeats each command's code before its result.
  if (version_ == wide_frame) reply_.read<std::uint16_t>();
  // The length is read first and then bounds the sub-stream, so reading one result cannot run into
  // the next; a length beyond the end of the reply throws io::underflow.
  result_ = reply_.sub_stream(reply_.read<std::uint16_t>());
}

}  // namespace kvnd::multicommand
