#pragma once
// The modem's version-2 transfer server: the open commands 38 and 39 on the
// command port, and the data channel on a data port of its own. A put is
// stored in memory until the receiver has every packet, then handed to the
// modem; a get sends the modem's file paced at the rate the client asked
// for. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/packet_geometry.h"
#include "common/ferrycast/v2/wire.h"
#include "common/net/socket.h"
#include "daemon/core/work.h"
#include "daemon/mcmd/handler_impl.h"
#include "tools/sim/modem/modem.h"
#include "tools/sim/modem/paced_sender.h"
#include "tools/sim/modem/ticker.h"

namespace modem_sim {

constexpr std::uint16_t v2_data_port = 49156;

class v2_server {
 public:
  explicit v2_server(modem& unit);
  v2_server(const v2_server&) = delete;
  v2_server& operator=(const v2_server&) = delete;
  ~v2_server();

  void open();

 private:
  using request = kvnd::multicommand::request;
  using response = kvnd::multicommand::response;

  struct session {
    net::endpoint client;
    std::string name;
    // A put: the file as it arrives.
    kvnd::ferrycast::packet_geometry geometry;
    kvnd::ferrycast::packet_flags received;
    bytes data;
    // A get.
    std::unique_ptr<paced_sender> sender;
    std::unique_ptr<ticker> tick;
  };

  void open_put(request& rq, response& rs);
  void open_get(request& rq, response& rs);

  void receive();
  void handle(std::span<const std::uint8_t> datagram, const net::endpoint& from);
  void handle_put(std::uint16_t id, session& s, std::uint16_t type, io::packet::input_stream& in);
  void handle_get(std::uint16_t id, session& s, std::uint16_t type, io::packet::input_stream& in);
  void tick(std::uint16_t id, session& s);
  void send_packet(std::uint16_t id, session& s, std::uint32_t number);
  void send_message(std::uint16_t id, session& s, kvnd::ferrycast::v2::message type);
  void send(std::span<const std::uint8_t> datagram, const net::endpoint& to);

  modem& unit_;
  net::udp_socket socket_;
  std::uint16_t counter_ = 0;
  std::map<std::uint16_t, std::unique_ptr<session>> sessions_;
  kvnd::instance_work_0p<v2_server, &v2_server::receive> receive_work_{*this};
  kvnd::multicommand::handler_impl<v2_server> handlers_;
};

}  // namespace modem_sim
