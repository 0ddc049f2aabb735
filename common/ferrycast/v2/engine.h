#pragma once
// The version-2 client's transfers, shared by the daemon's client (the
// modem's transfers) and libferrycast2: the open command's request and the
// checks of its reply, the transmitter's loop of paced packets and polls,
// and the receiver's loop of packets, idle waits and lists of what is
// missing. The sockets side is the client's own link: its waits, its pacing
// (a monotonic sleep, or a wait that a cancel event ends), its datagram
// transform. Where the two clients are given different values (the wait,
// the rate, how a get reads a refusal) they come as parameters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/ferrycast/packet_geometry.h"

namespace kvnd::ferrycast::v2::engine {

// The client's side of one transfer's datagrams. Failures are protocol
// errors (client::error).
class link {
 public:
  virtual ~link() = default;

  virtual std::uint16_t local_port() const = 0;
  // Sends the open command until the peer's command port answers; the
  // command's result of a well-formed reply (open_result).
  virtual std::span<const std::uint8_t> open(std::uint8_t code, std::span<const std::uint8_t> argument) = 0;
  // From now on data goes to this session at the peer's data port.
  virtual void attach(std::uint16_t session, std::uint16_t data_port) = 0;
  virtual std::uint16_t session() const = 0;
  virtual void send(std::uint32_t stage, std::span<const std::uint8_t> datagram) = 0;
  // One datagram from the peer's data port, or nothing after one wait.
  virtual std::optional<std::span<const std::uint8_t>> receive(std::uint32_t stage) = 0;

  // A put's pacing: a round of sending starts now; a data packet of length
  // bytes went out (returns when the next one is due).
  virtual void start_round() = 0;
  virtual void sent(std::uint32_t length) = 0;
  // Before each step of a put: fails when the transfer has been cancelled.
  virtual void check_cancelled() {}
};

// Where a put's file comes from.
class source {
 public:
  virtual ~source() = default;
  virtual void read(std::uint32_t offset, void* buffer, std::uint32_t length) = 0;
};

// Where a get's file goes: reserve once the size is known, then the
// packets' bytes at their offsets.
class target {
 public:
  virtual ~target() = default;
  virtual void reserve(std::uint32_t size) = 0;
  virtual void write(std::uint32_t offset, const void* buffer, std::uint32_t length) = 0;
};

// How far a transfer is, in packets; by default nobody listens.
class observer {
 public:
  virtual ~observer() = default;
  virtual void on_start(std::uint32_t /*size*/, std::uint32_t /*packets*/) {}
  virtual void on_progress(std::uint32_t /*packets*/) {}
};

struct parameters {
  // Polls of a transmitter for the receiver's list.
  unsigned attempts = 3;
  // A receiver that hears nothing volunteers its list after 3 waits and then
  // after every 10; after this many lists without any datagram in between
  // it gives the transfer up.
  unsigned silent_rounds = 3;
  // The rate field of a get's open (the server's pacing).
  std::uint32_t get_rate = 0;
  // How a get reads a result that is not 9 bytes long. false: the size
  // fault {InitializeRsp, Size, length}, a refusal counting only when the
  // result has the accepted length (the daemon's client). true: a non-zero
  // status with more than 4 bytes is the refusal with the peer's text, as a
  // put reads it (libferrycast2).
  bool get_refusal_by_status = false;
};

// The request datagram of an open command (frame version 0, type 0x43, one
// command) in buffer; its bytes. An argument too long: {Initialize, Size,
// length}.
std::span<const std::uint8_t> open_request(std::uint8_t code, std::span<const std::uint8_t> argument,
                                           std::span<std::uint8_t> buffer);
// The command's result in a reply of the peer's command port: type 0x44
// (else {InitializeRsp, CommandId, type}), exactly as long as it announces
// (else {InitializeRsp, Size, ...}).
std::span<const std::uint8_t> open_result(std::span<const std::uint8_t> reply);

// The packets of a file of size bytes; an empty or too large file fails
// {File, Size, 0}.
packet_geometry client_geometry(std::uint32_t size);

// Sends every packet of the file, paced, then repairs what the receiver
// lists as missing until it lists nothing.
void put(link& through, const parameters& given, std::string_view name, const packet_geometry& geometry, source& from,
         observer& watcher);
// Receives the file and answers the transmitter's polls until nothing is
// missing; the file's size.
std::uint32_t get(link& through, const parameters& given, std::string_view name, target& into, observer& watcher);

}  // namespace kvnd::ferrycast::v2::engine
