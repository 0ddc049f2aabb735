#pragma once
// A client of the unit's TCP stream service (port 49152), as the
// configuration editor speaks it: operation byte, name, status bytes, data.
// Every wait is bounded so that a silent server fails the test instead of
// hanging it.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/io/input_stream.h"
#include "common/io/socket_stream.h"
#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "tests/support/bytes.h"

namespace tarv::testing {

class stream_client {
 public:
  // from: the test's own address the connection comes from (any: the
  // route's choice).
  explicit stream_client(net::ipv4 address, net::ipv4 from = net::ipv4::any()) {
    socket_.open();
    socket_.set_receive_timeout_ms(10000);
    if (!from.is_any()) socket_.bind({from, 0});
    socket_.connect({address, kvnd::multicommand::stream_service_port});
  }

  // Whole operations; a refusal (status 0) throws with the unit's text.
  bytes download(const std::string& name) {
    send(hex("00") + with_length(name));
    expect_ready();
    bytes data(read_u32());
    stream_.read(data.data(), data.size());
    expect_done();
    return data;
  }
  // An item, or "lzma" (data is the compressed package): length and data.
  void upload(const std::string& name, const bytes& data) { upload_raw(name, u32(data.size()) + data); }
  // "pack": the package stream as it is.
  void upload_raw(const std::string& name, const bytes& stream) {
    send(hex("01") + with_length(name));
    expect_ready();
    send(stream);
    expect_done();
  }
  void finish() { send(hex("02")); }

  // The protocol piece by piece.
  void send(const bytes& data) { stream_.write(data.data(), data.size()); }
  std::uint8_t read_status() {
    std::uint8_t status = 0;
    stream_.read(&status, 1);
    return status;
  }
  std::uint32_t read_u32() {
    std::uint8_t b[4];
    stream_.read(b, sizeof b);
    return io::packet::input_stream(b, sizeof b).read<std::uint32_t>();
  }
  std::string read_error() {
    std::string text(read_u32(), '\0');
    stream_.read(text.data(), text.size());
    return text;
  }
  // Whether the server sends something (or closes) within wait.
  bool answers_within(std::chrono::milliseconds wait) {
    pollfd entry{socket_.fd(), POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
  }
  // Whether the server closed the connection (and sent nothing more).
  bool closed_by_server() {
    std::uint8_t b = 0;
    return socket_.receive_some({&b, 1}) == 0;
  }
  void close() { socket_.close(); }

  static bytes u32(std::size_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  }
  static bytes with_length(const std::string& s) { return u32(s.size()) + text(s); }

 private:
  void expect_ready() { expect(2); }
  void expect_done() { expect(1); }
  void expect(std::uint8_t wanted) {
    const std::uint8_t status = read_status();
    if (status == 0) throw std::runtime_error(read_error());
    if (status != wanted) throw std::runtime_error("unexpected status response for transfer request");
  }

  net::tcp_socket socket_;
  io::network::socket_stream stream_{socket_};
};

}  // namespace tarv::testing
