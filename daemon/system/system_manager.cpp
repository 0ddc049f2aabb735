#include "daemon/system/system_manager.h"

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/io/replace_file.h"
#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/net/would_block.h"
#include "common/param/parameter_set.h"
#include "common/posix/error.h"
#include "daemon/core/build_info.h"
#include "daemon/core/event.h"
#include "daemon/core/io_watcher.h"
#include "daemon/core/system_actions.h"
#include "daemon/core/timer_service.h"
#include "daemon/core/work_queue.h"
#include "daemon/ferrycast/manager.h"
#include "daemon/ferrycast/upload_glue.h"
#include "daemon/handoff/tarv_manager.h"
#include "daemon/logs/log_manager.h"
#include "daemon/logs/tracking_log_manager.h"
#include "daemon/params/config_command.h"
#include "daemon/registration/status_update_manager.h"
#include "daemon/system/address_checks.h"
#include "daemon/system/discovery.h"
#include "daemon/system/hardware_address.h"
#include "daemon/system/work_items.h"
#include "daemon/upload/upload_manager.h"

namespace kvnd {

namespace {

namespace code = multicommand::code;

constexpr std::uint8_t type_of_service = 0xC0;
constexpr std::size_t discovery_datagram_size = 1568;

// The interface is re-addressed after it was taken down for this long (the
// unit's own "sleep" tool), and given this long to settle afterwards.
constexpr const char* interface_down_seconds = "10";
constexpr std::chrono::seconds interface_settle{5};
// Pause between closing and reopening the sockets on a restart.
constexpr std::chrono::seconds restart_pause{2};

// Every name the file-transfer server is asked for goes to the upload
// manager.
ferrycast_upload_glue upload_glue;

// A time server name goes into the NTP configuration as one word of one line.
void check_time_server(const std::string& name) {
  for (char c : name) {
    // The cast is needed because the character functions are undefined for negative char values.
    // An empty name passes and is later left out of the file.
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c))) {
      throw std::runtime_error("invalid time server name");
    }
  }
}

std::string ntp_configuration(const std::string& one, const std::string& two) {
  std::string text;
  for (const std::string* server : {&one, &two}) {
    if (!server->empty()) text += "server " + *server + "\r\n";
  }
  return text +
         "server 127.127.1.0\r\n"
         "fudge 127.127.1.0  stratum 10\r\n"
         "driftfile /usr/tarv/ntp.drift\r\n"
         "logfile /var/log/ntp\r\n";
}

void write_status(multicommand::response& rs, int status) { rs.out.write<std::int32_t>(status); }

}  // namespace

void restart::run() { target_.restart_interfaces(); }

void reset_unit::run() {
  if (!hard_) return;
  if (system_actions::run({"shutdown", "-r", "now"}) == 0) {
    log_event(severity::warning, category::system, "Hard reset succeeded!");
  } else {
    log_event(severity::critical, category::system, "Hard reset failed!");
  }
}

system_manager::system_manager(configuration& config)
    : config_(config),
      handlers_(*this, {{code::read_network_configuration, &system_manager::on_read_network},
                        {code::read_network_configuration_alias, &system_manager::on_read_network},
                        {code::set_network_configuration, &system_manager::on_set_network},
                        {code::set_network_configuration_acknowledged, &system_manager::on_set_network},
                        {code::reset, &system_manager::on_reset},
                        {code::reset_by_value, &system_manager::on_reset},
                        {code::save_to_flash, &system_manager::on_save_to_flash},
                        {code::identity, &system_manager::on_identity},
                        {code::set_skm_address, &system_manager::on_set_skm_address},
                        {code::version, &system_manager::on_version},
                        {code::read_ethernet_address, &system_manager::on_hardware_address},
                        {code::set_skm_value, &system_manager::on_set_skm_value},
                        {code::version_level, &system_manager::on_version_level},
                        {code::read_time_settings, &system_manager::on_read_time},
                        {code::set_management_network_identifier, &system_manager::on_set_network_id},
                        {code::read_management_network_identifier, &system_manager::on_read_network_id},
                        {code::set_management_multicast_group, &system_manager::on_set_group},
                        {code::read_management_multicast_group, &system_manager::on_read_group},
                        {code::set_time_settings, &system_manager::on_set_time},
                        {code::set_administrator_password, &system_manager::on_set_password},
                        {code::read_command_rejections, &system_manager::on_read_rejections}}) {
  timers().start();
  watcher().start();
  add_child<upload_manager>();
  add_child<log_manager>();
  add_child<tracking_log_manager>();
  add_child<ferrycast::manager>().set_default_handler(&upload_glue);
  add_child<tarv_manager>(acu::known_drivers(), &endpoint_, &link_);
  add_child<status_update_manager>(&link_, &endpoint_);
}

system_manager::~system_manager() {
  multicommand::gate().set_rules({});
  watcher().stop();
  timers().stop();
}

system_manager::settings system_manager::read_settings(const parameter_set& params) {
  settings s;
  s.address = params.get_ipv4("IP-ADDRESS");
  s.mask = params.get_ipv4("SUBNET-MASK");
  s.gateway = params.get_ipv4("DEFAULT-GATEWAY");
  s.network_id = static_cast<std::uint16_t>(params.get_int("MANAGEMENT-NETWORK-IDENTIFIER"));
  s.group = params.get_ipv4("MANAGEMENT-MULTICAST-ADDRESS");
  s.manual_time = params.get_bool("TIME-DATE-MANUAL");
  s.time_server_one = params.get_text("TIME-SERVER-ONE");
  s.time_server_two = params.get_text("TIME-SERVER-TWO");
  s.manage_interface = params.get_bool("ETHERNET-MODE");
  s.interface = params.get_text("ETHERNET-DEVICE");
  s.ntp_config_path = params.get_text_or("NTP-CONFIG-PATH", "/etc/ntp.conf");
  s.sources = multicommand::source_rules::from(params);
  check_own_address(s.address, s.mask);
  multicommand::check_multicast_group(s.group);
  return s;
}

void system_manager::take(const settings& s) {
  // First what can be refused, so that a refusal changes nothing.
  endpoint_.set_multicast_group(s.group);
  link_.address = s.address;
  link_.mask = s.mask;
  link_.gateway = s.gateway;
  manual_time_ = s.manual_time;
  time_server_one_ = s.time_server_one;
  time_server_two_ = s.time_server_two;
  manage_interface_ = s.manage_interface;
  interface_ = s.interface;
  ntp_config_path_ = s.ntp_config_path;
  endpoint_.set_network_id(s.network_id);
  multicommand::gate().set_rules(s.sources);
}

system_manager::network_settings system_manager::network() const {
  return {link_.address, link_.mask, link_.gateway, manage_interface_, interface_};
}

void system_manager::take_network(const network_settings& n) {
  link_.address = n.address;
  link_.mask = n.mask;
  link_.gateway = n.gateway;
  manage_interface_ = n.manage_interface;
  interface_ = n.interface;
}

void system_manager::show_gate_places() {
  multicommand::gate().set_places({endpoint_.own().address, endpoint_.own().mask, link_.skm_address});
}

void system_manager::on_load(const config_arg& arg) {
  take(read_settings(arg.params));
  endpoint_.set_address(link_.address, link_.mask);
  show_gate_places();
}

void system_manager::on_reload(const config_arg& arg) {
  const net::ipv4 running_address = link_.address;
  take(read_settings(arg.params));
  if (link_.address != running_address) {
    log_event(severity::informational, category::system, "Local IP address was modified.");
    queue_restart();
  } else {
    endpoint_.set_address(link_.address, link_.mask);
    show_gate_places();
  }
}

void system_manager::on_save(parameter_set& into) {
  into.put_ipv4("IP-ADDRESS", link_.address);
  into.put_ipv4("SUBNET-MASK", link_.mask);
  into.put_ipv4("DEFAULT-GATEWAY", link_.gateway);
  into.put_int("MANAGEMENT-NETWORK-IDENTIFIER", network_id());
  into.put_ipv4("MANAGEMENT-MULTICAST-ADDRESS", multicast_group());
  into.put_bool("TIME-DATE-MANUAL", manual_time_);
  into.put_text("TIME-SERVER-ONE", time_server_one_);
  into.put_text("TIME-SERVER-TWO", time_server_two_);
}

// A unit must not lose its command port to a setting: when the sockets do
// not open on the settings it has, it goes back to settings that did.
void system_manager::on_start() {
  try {
    start_interfaces();
  } catch (const std::exception& failure) {
    if (!fall_back(failure)) throw;
    start_interfaces();
  }
  working_ = network();
}

// Sockets are closed already only after a start that failed.
void system_manager::on_stop() { close_sockets(); }

void system_manager::start_interfaces() {
  configure_network();
  configure_time();
  try {
    open_sockets();
    read_hardware_address();
  } catch (...) {
    close_sockets();  // a later start begins from closed sockets
    throw;
  }
}

// Takes the settings to go back to after failure, with an event; false when
// there are none other than those that failed. The multicast group stays
// through a restart (it was joined on the settings that worked); at the
// first start it is the default file's too.
bool system_manager::fall_back(const std::exception& failure) {
  // Events hold 80 characters: the reason comes last.
  const std::string reason = failure.what();
  if (working_) {
    if (*working_ == network()) return false;
    take_network(*working_);
    log_event(severity::major, category::system, "Network settings not applied, previous ones back in use: " + reason);
    return true;
  }
  settings defaults;
  try {
    defaults = read_settings(config_.defaults);
  } catch (const std::exception&) {
    return false;  // nothing usable to fall back to: the failure stands
  }
  const network_settings fallback{defaults.address, defaults.mask, defaults.gateway, defaults.manage_interface,
                                  defaults.interface};
  if (fallback == network() && defaults.group == multicast_group()) return false;
  endpoint_.set_multicast_group(defaults.group);
  take_network(fallback);
  log_event(severity::major, category::system, "Saved network settings not usable, factory defaults in use: " + reason);
  return true;
}

void system_manager::open_sockets() {
  endpoint_.set_address(link_.address, link_.mask);
  show_gate_places();
  endpoint_.open();

  if (link_.socket.is_open()) throw net::socket::already_open();
  link_.socket.open();
  link_.socket.set_type_of_service(type_of_service);
  link_.socket.bind({net::ipv4::any(), multicommand::management_port});

  discovery_.open();
  discovery_.set_broadcast(true);
  discovery_.set_type_of_service(type_of_service);
  discovery_.set_non_blocking(true);
  discovery_.bind({net::ipv4::any(), multicommand::discovery_port});
  watcher().watch(discovery_.fd(), io_watcher::direction::readable, discovery_work_);
}

void system_manager::close_sockets() {
  if (discovery_.is_open()) {
    watcher().unwatch(discovery_.fd(), io_watcher::direction::readable);
    main_queue().remove(discovery_work_);
    discovery_.close();
  }
  if (link_.socket.is_open()) link_.socket.close();
  if (endpoint_.is_open()) endpoint_.close();
}

void system_manager::restart_interfaces() {
  close_sockets();
  std::this_thread::sleep_for(restart_pause);
  on_start();
}

void system_manager::configure_network() {
  if (!manage_interface_) return;
  system_actions::run({"ifconfig", interface_, "down"});
  system_actions::run({"sleep", interface_down_seconds});
  system_actions::run({"ifconfig", interface_, link_.address.to_string(), "netmask", link_.mask.to_string()});
  system_actions::run({"ifconfig", interface_, "up"});
  system_actions::run({"route", "add", "default", "gw", link_.gateway.to_string()});
  std::this_thread::sleep_for(interface_settle);
}

int system_manager::configure_time() {
  // NTP is stopped in both modes: it must not override a manual time, and a new configuration
  // needs a fresh start.
  system_actions::run({"./killntp.sh"});
  if (manual_time_) return -1;
  try {
    io::replace_file(ntp_config_path_, ntp_configuration(time_server_one_, time_server_two_));
  } catch (const posix::error&) {
    return -1;  // NTP cannot run without its configuration
  }
  return system_actions::start({"./ntp.sh"}) ? 0 : -1;
}

void system_manager::read_hardware_address() {
  hardware_ = hardware_address_of(interface_);
  endpoint_.set_ethernet(hardware_);
}

// Queued rather than called, since the restart closes sockets that the requesting handler may
// still be using.
void system_manager::queue_restart() { main_queue().post(*new restart(*this)); }

void system_manager::queue_reset(bool hard) { main_queue().post(*new reset_unit(hard)); }

void system_manager::report_status_to(net::ipv4 requester) {
  status_update_manager::instance()->send_status_to(requester);
}

void system_manager::ip_config_handler() {
  struct rearm_on_exit {
    system_manager& self;
    ~rearm_on_exit() {
      if (self.discovery_.is_open()) {
        watcher().watch(self.discovery_.fd(), io_watcher::direction::readable, self.discovery_work_);
      }
    }
  } rearm{*this};

  std::uint8_t datagram[discovery_datagram_size];
  net::endpoint from;
  std::size_t size = 0;
  try {
    size = discovery_.receive_from(datagram, from);
  } catch (const posix::error& failure) {
    if (!net::would_block(failure.code())) throw;
    return;
  }
  if (size == 0 || from.address == link_.address) return;
  const auto message = discovery::parse({datagram, size});
  if (!message) return;

  if (std::holds_alternative<discovery::query_message>(*message)) {
    std::uint8_t reply[64];
    io::packet::output_stream out(reply, sizeof reply);
    discovery::write_reply(out, hardware_, link_.address, build::version_text());
    try {
      discovery_.send_to(out.data(), {net::ipv4::broadcast(), multicommand::discovery_port});
    } catch (const posix::error&) {
      // A reply that cannot be sent is lost like a lost datagram.
    }
    return;
  }
  const auto& set = std::get<discovery::set_address_message>(*message);
  if (set.target != hardware_) return;
  // Re-addressing is a system command, whichever way it comes.
  if (!multicommand::gate().admits(multicommand::command_class::system, from.address)) return;
  try {
    check_own_address(set.address, set.mask);
  } catch (const std::runtime_error&) {
    return;  // dropped like a malformed message: the sender gets no reply either way
  }
  link_.address = set.address;
  link_.mask = set.mask;
  link_.gateway = set.gateway;
  queue_restart();
}

void system_manager::on_read_network(request&, response& rs) {
  rs.out.write_ipv4(link_.address);
  rs.out.write_ipv4(link_.mask);
  rs.out.write_ipv4(link_.gateway);
}

void system_manager::on_set_network(request& rq, response& rs) {
  const net::ipv4 address = rq.payload.read_ipv4();
  const net::ipv4 mask = rq.payload.read_ipv4();
  const net::ipv4 gateway = rq.payload.read_ipv4();
  check_own_address(address, mask);
  link_.address = address;
  link_.mask = mask;
  link_.gateway = gateway;
  queue_restart();
  log_event(severity::informational, category::system, "Network configuration was modified.");
  if (rq.code == code::set_network_configuration_acknowledged) rs.out.write<std::uint8_t>(0);
}

void system_manager::on_reset(request& rq, response&) {
  const bool hard =
      rq.code == code::reset ? rq.payload.read<std::uint8_t>() == 0 : rq.payload.read<std::uint32_t>() == 1;
  report_status_to(rq.sender);
  queue_reset(hard);
}

void system_manager::on_save_to_flash(request&, response&) { save_configuration(config_, *this); }

void system_manager::on_identity(request&, response& rs) {
  // The remaining 20 bytes are zero, which keeps the name field at 24 bytes and the reply at 28.
  const std::uint8_t name[24] = {'T', 'A', 'R', 'V'};
  rs.out.write_bytes(name, sizeof name);
  rs.out.write<std::uint8_t>(0x80);
  rs.out.write<std::uint8_t>(build::version[2]);
  rs.out.write<std::uint8_t>(build::version[3]);
  rs.out.write<std::uint8_t>(static_cast<std::uint8_t>(network_id()));
}

void system_manager::on_version(request&, response& rs) {
  const std::uint8_t version[] = {0x80, build::version[2], build::version[3], 1, 1};
  rs.out.write_bytes(version, sizeof version);
}

void system_manager::on_set_skm_address(request& rq, response& rs) {
  link_.skm_address = rq.payload.read_ipv4();
  show_gate_places();
  rs.out.write<std::uint8_t>(0);
}

void system_manager::on_set_skm_value(request& rq, response& rs) {
  link_.skm_value = rq.payload.read<std::uint32_t>();
  rs.out.write<std::uint8_t>(0);
}

void system_manager::on_version_level(request&, response& rs) {
  rs.out.write<std::uint8_t>(0);
  rs.out.write<std::uint32_t>(2);
}

void system_manager::on_hardware_address(request&, response& rs) { rs.out.write_ethernet(hardware_); }

void system_manager::on_read_time(request&, response& rs) {
  rs.out.write<bool>(manual_time_);
  rs.out.write_text(time_server_one_);
  rs.out.write_text(time_server_two_);
}

void system_manager::on_set_time(request& rq, response& rs) {
  const bool manual = rq.payload.read<bool>();
  const std::string first = rq.payload.read_text();
  const std::string second = rq.payload.read_text();
  // The texts are server names only in this mode. Checking both before the first assignment means
  // a refused name changes nothing.
  if (!manual) {
    check_time_server(first);
    check_time_server(second);
  }
  manual_time_ = manual;
  if (!manual) {
    time_server_one_ = first;
    time_server_two_ = second;
    write_status(rs, configure_time());
    return;
  }
  // first is the date, second the time of day; together one argument.
  const int set_status = system_actions::run({"hwclock", "--set", "--date", first + " " + second, "--localtime"});
  // Copies the hardware clock into the system clock, even if setting it failed. The first failure
  // is the one reported: statuses 1 and 0 give 1.
  const int load_status = system_actions::run({"hwclock", "--hctosys"});
  const int status = set_status != 0 ? set_status : load_status;
  if (status == 0) {
    log_event(severity::informational, category::system, "Date/Time update successful.");
  } else {
    log_event(severity::critical, category::system, "Date/Time update unsuccessful.");
  }
  // With manual_time_ set this only stops NTP, so that it does not move the clock again. Its -1 is
  // expected here and not reported.
  configure_time();
  write_status(rs, status);
}

void system_manager::on_set_network_id(request& rq, response&) {
  // The payload carries 32 bits and the low 16 are kept: 0x10005 becomes 5. The value goes
  // straight to the endpoint, where on_save picks it up.
  endpoint_.set_network_id(static_cast<std::uint16_t>(rq.payload.read<std::uint32_t>()));
  log_event(severity::informational, category::system, "Network identifier was modified.");
}

void system_manager::on_read_network_id(request&, response& rs) { rs.out.write<std::uint32_t>(network_id()); }

void system_manager::on_set_group(request& rq, response&) {
  endpoint_.set_multicast_group(rq.payload.read_ipv4());
  log_event(severity::informational, category::system, "SKM multicast address was modified.");
}

void system_manager::on_read_group(request&, response& rs) { rs.out.write_ipv4(multicast_group()); }

void system_manager::on_read_rejections(request&, response& rs) {
  rs.out.write<std::uint8_t>(0);
  multicommand::write_rejections(rs.out, endpoint_.rejections());
}

void system_manager::on_set_password(request& rq, response& rs) {
  const std::string password = rq.payload.read_text();
  // The outcome is the tool's: the status is known once it has ended.
  const int status = system_actions::change_password("admin", password);
  if (status == 0) {
    log_event(severity::informational, category::system, "Admin password change succeeded!");
  } else {
    log_event(severity::critical, category::system, "Admin password change failed!");
  }
  write_status(rs, status);
}

}  // namespace kvnd
