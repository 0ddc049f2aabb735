#pragma once
// The root of the manager tree. Owns the unit's network identity, the
// command protocol endpoint, the management and discovery sockets, the clock
// settings and the administrator password, and answers LAN discovery.
// Used on the main thread only.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "common/net/socket.h"
#include "daemon/core/management_link.h"
#include "daemon/core/manager.h"
#include "daemon/core/work.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/mcmd/handler_impl.h"
#include "daemon/params/configuration.h"

namespace kvnd {

class log_manager;

class system_manager : public manager_impl<system_manager, parent_manager> {
 public:
  // Starts the timer and watcher threads and creates the children.
  explicit system_manager(configuration& config);
  // Stops the threads and closes what it owns.
  ~system_manager() override;

  multicommand::endpoint& commands() { return endpoint_; }
  net::udp_socket& management_socket() { return link_.socket; }
  net::ipv4 address() const { return link_.address; }
  net::ipv4 mask() const { return link_.mask; }
  net::ipv4 gateway() const { return link_.gateway; }
  // The management network identifier and multicast group are the command
  // endpoint's: it acts on them, a handoff may change them there, and every
  // reader and the save take them from it.
  std::uint16_t network_id() const { return endpoint_.own().network_id; }
  net::ipv4 multicast_group() const { return endpoint_.multicast_group(); }
  net::ipv4 skm_address() const { return link_.skm_address; }
  std::uint32_t skm_value() const { return link_.skm_value; }
  const net::ethernet& hardware_address() const { return hardware_; }

  // Re-applies the network and time configuration and reopens the sockets
  // (the children keep running).
  void restart_interfaces();

 protected:
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override { read_settings(arg.params); }
  void on_reload(const config_arg& arg) override;
  void on_save(parameter_set& into) override;
  void on_start() override;
  void on_stop() override;

 private:
  using request = multicommand::request;
  using response = multicommand::response;

  // The settings this manager keeps, read whole before any is applied.
  struct settings {
    net::ipv4 address;
    net::ipv4 mask;
    net::ipv4 gateway;
    std::uint16_t network_id = 0;
    net::ipv4 group;
    bool manual_time = false;
    std::string time_server_one;
    std::string time_server_two;
    bool manage_interface = false;
    std::string interface;
    std::string ntp_config_path;
    multicommand::source_rules sources;
  };
  // What the sockets depend on: the last that opened them is kept to go
  // back to.
  struct network_settings {
    net::ipv4 address;
    net::ipv4 mask;
    net::ipv4 gateway;
    bool manage_interface = false;
    std::string interface;
    bool operator==(const network_settings&) const = default;
  };
  static settings read_settings(const parameter_set& params);
  void take(const settings& s);
  network_settings network() const;
  void take_network(const network_settings& n);
  void start_interfaces();
  bool fall_back(const std::exception& failure);
  void open_sockets();
  void close_sockets();
  void configure_network();
  int configure_time();
  void read_hardware_address();
  void queue_restart();
  void queue_reset(bool hard);
  void report_status_to(net::ipv4 requester);
  // Tells the source gate where "lan" and "management" point now: the
  // subnet the command endpoint runs on (a new address counts from the
  // restart that takes it), the management address.
  void show_gate_places();
  void ip_config_handler();

  void on_read_network(request& rq, response& rs);
  void on_set_network(request& rq, response& rs);
  void on_reset(request& rq, response& rs);
  void on_save_to_flash(request& rq, response& rs);
  void on_identity(request& rq, response& rs);
  void on_version(request& rq, response& rs);
  void on_set_skm_address(request& rq, response& rs);
  void on_set_skm_value(request& rq, response& rs);
  void on_version_level(request& rq, response& rs);
  void on_hardware_address(request& rq, response& rs);
  void on_read_time(request& rq, response& rs);
  void on_set_time(request& rq, response& rs);
  void on_set_network_id(request& rq, response& rs);
  void on_read_network_id(request& rq, response& rs);
  void on_set_group(request& rq, response& rs);
  void on_read_group(request& rq, response& rs);
  // The command endpoint's refusals by reason (common/mcmd/rejections.h).
  void on_read_rejections(request& rq, response& rs);
  void on_set_password(request& rq, response& rs);

  configuration& config_;

  bool manual_time_ = false;
  std::string time_server_one_;
  std::string time_server_two_;
  bool manage_interface_ = false;
  std::string interface_;
  std::string ntp_config_path_ = "/etc/ntp.conf";
  // Set by the first start that opened the sockets; before it, a failure
  // falls back to the default file's network settings.
  std::optional<network_settings> working_;

  net::ethernet hardware_{};

  multicommand::endpoint endpoint_;
  // The network identity, the management address and value, and the
  // management socket, which the handoff engine and the status update
  // manager read.
  management_link link_;
  net::udp_socket discovery_;
  instance_work_0p<system_manager, &system_manager::ip_config_handler> discovery_work_{*this};
  multicommand::handler_impl<system_manager> handlers_;
};

}  // namespace kvnd
