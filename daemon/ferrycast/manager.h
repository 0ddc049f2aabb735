#pragma once
// The daemon's version-2 file-transfer server. Clients open transfers with
// the put (38) and get (39) commands; each open transfer is a session with
// its own identifier, and its data moves over the server's UDP data port
// 52990. A handler chosen by the transfer's name supplies the storage.
//
// Sessions whose client has gone quiet are removed after FERRYCAST-IDLE-
// TIMEOUT seconds without a datagram either way, together with their
// storage (and so an upload's temporary file). Main thread only.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "common/net/socket.h"
#include "daemon/core/manager.h"
#include "daemon/core/timed_call.h"
#include "daemon/core/work.h"
#include "daemon/ferrycast/v2/server_handler.h"
#include "daemon/mcmd/handler_impl.h"
#include "daemon/upload/upload_limits.h"

namespace kvnd::ferrycast {

class manager : public manager_impl<manager, parent_manager> {
 public:
  // Sessions: base, and the two directions seen from the server.
  class base;
  class receiver;
  class xmitter;

  // Packet sizes taken: the clients send 1024 (version 2) or 1424 (version
  // 1); down to 512, which a client on a path with the smallest datagram
  // every IPv4 host must take (576 bytes) could need, up to the most a data
  // packet can carry in the largest datagram.
  static constexpr std::uint16_t smallest_packet = 512;
  static constexpr std::uint16_t largest_packet = 1464;
  // The largest file a transfer carries either way, as over the stream
  // service. With the smallest packets that is 131072 packets, 16 KiB of
  // flags.
  static constexpr std::uint32_t largest_item = kvnd::largest_item;
  // What all open sessions may hold together: each holds a descriptor, its
  // flags and its name; the files of the puts still receiving (in /tmp)
  // hold at most two of the largest items together.
  static constexpr std::size_t max_sessions = 64;
  static constexpr std::uint64_t receive_space = 2 * std::uint64_t{largest_item};

  manager();
  ~manager() override;

  // Transfers whose name contains tag go to h (tags are tried in their
  // order); all others to the default handler. The handlers outlive the
  // manager.
  void add_handler(std::string tag, v2::server::handler& h);
  void set_default_handler(v2::server::handler* h) { default_handler_ = h; }

  std::size_t session_count() const { return sessions_.size(); }

 protected:
  // FERRYCAST-IDLE-TIMEOUT: seconds of silence after which a session goes;
  // 120 when no configuration layer holds it.
  static constexpr int default_idle_timeout_seconds = 120;
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override { read_idle_timeout(arg.params); }
  // Binds the data port and starts receiving; the session counter restarts.
  void on_start() override;
  // Ends every session and closes the data port.
  void on_stop() override;

 private:
  static std::chrono::seconds read_idle_timeout(const parameter_set& params);
  using request = multicommand::request;
  using response = multicommand::response;

  void put(request& rq, response& rs);
  void get(request& rq, response& rs);
  v2::server::handler& handler_for(const std::string& name) const;
  // Registers a started session, replacing one with the same identifier.
  // Fails with refusal when the open sessions hold all they may.
  void enter(std::unique_ptr<base> session, const char* refusal);
  // Destroys the session.
  void end(std::uint16_t id);

  // The data port is readable: takes what is waiting.
  void receive_datagrams();
  void handle(std::span<const std::uint8_t> datagram, const net::endpoint& from);
  // A datagram lost on the way out is as good as lost in the network: the
  // receiver's lists bring data packets back.
  void send(std::span<const std::uint8_t> datagram, const net::endpoint& to);
  // Removes sessions that were silent for the idle time-out.
  void sweep();

  net::udp_socket socket_;
  std::uint16_t counter_ = 0;
  std::map<std::uint16_t, std::unique_ptr<base>> sessions_;
  std::map<std::string, v2::server::handler*> handlers_;
  v2::server::handler* default_handler_ = nullptr;
  std::chrono::seconds idle_timeout_{120};
  instance_work_0p<manager, &manager::receive_datagrams> packet_handler_{*this};
  timed_call<manager, &manager::sweep> sweep_{*this};
  multicommand::handler_impl<manager> commands_;
};

}  // namespace kvnd::ferrycast
