#pragma once
// The modem's version-1 transfer server on UDP port 49153. The older
// generation names no files: a SendRequest fetches the active configuration,
// and a file announced with Initialize is the new configuration
// ("config-both"). Transfers are told apart by the client's address and
// port. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "common/ferrycast/packet_flags.h"
#include "common/ferrycast/packet_geometry.h"
#include "common/net/socket.h"
#include "daemon/core/work.h"
#include "daemon/ferrycast/v1/wire.h"
#include "tools/sim/modem/modem.h"
#include "tools/sim/modem/paced_sender.h"
#include "tools/sim/modem/ticker.h"

namespace modem_sim {

class v1_server {
 public:
  explicit v1_server(modem& unit) : unit_(unit) {}
  v1_server(const v1_server&) = delete;
  v1_server& operator=(const v1_server&) = delete;
  ~v1_server();

  void open();

 private:
  struct session {
    // A put from the client: the file as it arrives.
    kvnd::ferrycast::packet_geometry geometry;
    kvnd::ferrycast::packet_flags received;
    bytes data;
    // A get by the client: announced until it answers, then sent.
    std::unique_ptr<paced_sender> sender;
    std::unique_ptr<ticker> tick;
    bool accepted = false;
    unsigned announcements = 0;
  };

  void receive();
  void handle(std::span<const std::uint8_t> datagram, const net::endpoint& from);
  void start_sending(const net::endpoint& client, std::uint32_t rate);
  void start_receiving(const net::endpoint& client, const kvnd::ferrycast::v1::initialize& announced);
  void accepted(const net::endpoint& client, session& s, std::uint32_t word);
  void store(const net::endpoint& client, session& s, io::packet::input_stream& in);
  void answer_failures(const net::endpoint& client, session& s);
  void tick(const net::endpoint& client, session& s);
  void announce(const net::endpoint& client, session& s);
  void send(std::span<const std::uint8_t> datagram, const net::endpoint& to);

  modem& unit_;
  net::udp_socket socket_;
  std::map<net::endpoint, std::unique_ptr<session>> sessions_;
  kvnd::instance_work_0p<v1_server, &v1_server::receive> receive_work_{*this};
};

}  // namespace modem_sim
