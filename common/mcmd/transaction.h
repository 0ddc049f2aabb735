#pragma once
// The client side of the multicommand protocol: one request frame (version 0,
// type 0x43) of one or more commands to a peer's command port, retried until
// a reply from that peer arrives. Codes above 0xFF go in a frame of version
// 1, whose codes are 16 bits wide.

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "common/net/address.h"
#include "common/net/socket.h"

namespace kvnd::multicommand {

// "A timeout occured processing your request!"
class timeout : public std::runtime_error {
 public:
  timeout() : std::runtime_error("A timeout occured processing your request!") {}
};

class transaction {
 public:
  static constexpr std::size_t buffer_size = 1544;

  // Starts the frame with its first command; the caller then writes that
  // command's payload into payload().
  transaction(net::ipv4 peer, unsigned attempts, std::chrono::milliseconds wait, std::uint8_t code,
              bool mark_type_of_service = false);
  // A 16-bit code: the frame is of version 1.
  struct wide_code {
    std::uint16_t value;
  };
  transaction(net::ipv4 peer, unsigned attempts, std::chrono::milliseconds wait, wide_code code,
              bool mark_type_of_service = false);
  transaction(const transaction&) = delete;
  transaction& operator=(const transaction&) = delete;

  io::packet::output_stream& payload() { return frame_; }
  // Ends the current command and starts the next one.
  void add_command(std::uint8_t code) { add_code(code); }
  // The same with a 16-bit code, in a frame of version 1 only
  // (std::invalid_argument in a frame of version 0).
  void add_command(wide_code code);

  // Sends the frame and waits for the reply: before each attempt datagrams
  // already waiting are discarded; a datagram counts as the reply only when it
  // answers this request (from the peer, the request's version, type 0x44,
  // a count, in a wide frame with results the first command's code). Each
  // attempt waits once, from its send: other datagrams are dropped without
  // prolonging it. Throws timeout after the last attempt.
  void send();

  // The steps of send() for a caller that waits elsewhere (the daemon's
  // descriptor watcher): attempt() discards the datagrams already waiting
  // and sends the frame once; take_reply() reads what has come, without
  // waiting, and tells whether the reply was among it (the results are then
  // ready, as after send()). descriptor() becomes readable when a datagram
  // comes.
  void attempt();
  bool take_reply();
  int descriptor() const { return socket_.fd(); }
  unsigned attempts() const { return attempts_; }
  std::chrono::milliseconds wait() const { return wait_; }

  // The results in command order; the first is ready after send(). The reply
  // of a frame with a zero count has none.
  bool has_result() const { return has_result_; }
  io::packet::input_stream& result() { return result_; }
  // Moves on to the next command's result.
  void next_result();

  // Where replies must be sent. The socket takes its port here or at the
  // first send, whichever comes first.
  net::endpoint local_endpoint();

 private:
  void open_frame(bool mark_type_of_service);
  void add_code(std::uint16_t code);
  void end_command();
  void discard_waiting();
  bool await_reply(std::chrono::milliseconds wait, std::size_t& size);
  // Whether the datagram of size bytes in the reply buffer answers the request.
  bool answers(const net::endpoint& from, std::size_t size) const;
  void decode(std::size_t size);

  std::uint8_t version_;
  net::ipv4 peer_;
  unsigned attempts_;
  std::chrono::milliseconds wait_;
  net::udp_socket socket_;
  // The socket has a port: before that no datagram can be waiting for it.
  bool bound_ = false;
  std::uint8_t request_buffer_[buffer_size];
  std::uint8_t reply_buffer_[buffer_size];
  io::packet::output_stream frame_;
  io::packet::place_holder<std::uint8_t> count_;
  io::packet::place_holder<std::uint16_t> length_;
  std::size_t payload_start_ = 0;
  std::uint8_t commands_ = 0;
  std::uint16_t first_code_ = 0;
  io::packet::input_stream reply_;
  io::packet::input_stream result_;
  bool has_result_ = false;
};

}  // namespace kvnd::multicommand
