#include "daemon/registration/status_update_manager.h"

#include <cerrno>
#include <charconv>
#include <stdexcept>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/net/would_block.h"
#include "common/param/errors.h"
#include "common/param/parameter_set.h"
#include "common/posix/error.h"
#include "daemon/core/build_info.h"
#include "daemon/core/event.h"
#include "daemon/handoff/tarv_manager.h"
#include "daemon/mcmd/endpoint.h"
#include "daemon/registration/status_message.h"

namespace kvnd {

namespace {

// An unsigned decimal parameter; a value of another form fails with its text.
std::uint32_t get_unsigned(const parameter_set& params, const std::string& name) {
  const std::string& text = params.get_text(name);
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars alone would accept "12x" as 12, so the stop position must reach the end; 4294967296
  // fails as out of range.
  if (error != std::errc() || stop != end || text.empty()) {
    throw param::read_value_error(name, 0, "not an unsigned integer: '" + text + "'");
  }
  return value;
}

std::chrono::milliseconds get_interval(const parameter_set& params, const std::string& name) {
  return std::chrono::milliseconds(get_unsigned(params, name));
}

skm::unit_description describe(const management_link& link, const multicommand::endpoint* commands) {
  skm::unit_description unit;
  unit.address = link.address;
  unit.mask = link.mask;
  unit.gateway = link.gateway;
  for (std::size_t i = 0; i < unit.version.size(); ++i) unit.version[i] = build::version[i];
  unit.network_id = commands != nullptr ? commands->own().network_id : 0;
  return unit;
}

// The position is reported only while the antenna answers its polls and
// stealth mode is off.
skm::unit_status current_status() {
  skm::unit_status status;
  const tarv_manager* engine = tarv_manager::instance();
  // Without a tarv_manager the message still goes out, with service area 0 and no position.
  if (engine == nullptr) return status;
  status.service_area = engine->current_area();
  if (engine->acu_poll().consecutive_failures == 0 && !engine->stealth()) {
    const acu::acu_status& acu = engine->last_acu_status();
    status.position = skm::vessel_position{acu.longitude, acu.latitude, acu.heading};
  }
  return status;
}

void send(management_link& link, std::span<const std::uint8_t> message, net::ipv4 to) {
  try {
    link.socket.send_to(message, {to, multicommand::management_port});
  } catch (const posix::error& failure) {
    if (!net::would_block(failure.code())) throw;
  }
}

}  // namespace

status_update_manager::settings status_update_manager::read_settings(const parameter_set& params) {
  settings s;
  s.threshold = get_unsigned(params, "REGISTRATION-THRESHOLD");
  s.periodic_interval = get_interval(params, "PERIODIC-UPDATE-INTERVAL");
  s.long_interval = get_interval(params, "REGISTRATION-LONG-INTERVAL");
  s.short_interval = get_interval(params, "REGISTRATION-SHORT-INTERVAL");
  return s;
}

void status_update_manager::on_load(const config_arg& arg) {
  // All four values are parsed before a field is assigned, so a bad parameter leaves the old
  // settings whole.
  const settings s = read_settings(arg.params);
  threshold_ = s.threshold;
  periodic_interval_ = s.periodic_interval;
  long_interval_ = s.long_interval;
  short_interval_ = s.short_interval;
}

void status_update_manager::on_start() {
  using binding = multicommand::handler_impl<status_update_manager>::binding;
  acknowledgement_.emplace(*this, std::initializer_list<binding>{{multicommand::code::registration_acknowledgement,
                                                                  &status_update_manager::on_acknowledge}});
  if (registered_) {
    periodic_update_timer_.schedule_after(std::chrono::milliseconds(0));
  } else {
    registration_request_timer_.schedule_after(std::chrono::milliseconds(0));
  }
}

void status_update_manager::on_stop() {
  acknowledgement_.reset();
  periodic_update_timer_.cancel();
  registration_request_timer_.cancel();
}

void status_update_manager::send_status_to(net::ipv4 requester) {
  if (link_ == nullptr) return;
  std::uint8_t buffer[skm::max_message_size];
  send(*link_, build_status_update(buffer), requester);
}

// The count is checked before it grows: with threshold T the first T + 1
// delays are short.
void status_update_manager::request_registration() {
  if (registered_) return;
  registration_request_timer_.schedule_after(attempts_ > threshold_ ? long_interval_ : short_interval_);
  if (link_ == nullptr || link_->skm_address.is_any()) return;
  ++attempts_;
  std::uint8_t buffer[skm::max_message_size];
  io::packet::output_stream out(buffer, sizeof buffer);
  skm::write_registration(out, describe(*link_, commands_));
  send_to_management(out.data());
}

void status_update_manager::update_periodically() {
  if (!registered_) return;
  periodic_update_timer_.schedule_after(periodic_interval_);
  if (link_ == nullptr || link_->skm_address.is_any()) return;
  std::uint8_t buffer[skm::max_message_size];
  send_to_management(build_status_update(buffer));
}

std::span<const std::uint8_t> status_update_manager::build_status_update(std::span<std::uint8_t> buffer) {
  io::packet::output_stream out(buffer);
  skm::write_status_update(out, ++sequence_, describe(*link_, commands_), current_status());
  return out.data();
}

void status_update_manager::send_to_management(std::span<const std::uint8_t> message) {
  try {
    send(*link_, message, link_->skm_address);
    last_send_failure_.clear();
  } catch (const posix::error& failure) {
    // An address the unit cannot reach must not end the daemon; the next
    // period tries again.
    if (failure.what() == last_send_failure_) return;
    last_send_failure_ = failure.what();
    log_event(severity::warning, category::system, "SKM update not sent: " + last_send_failure_);
  }
}

void status_update_manager::on_acknowledge(request&, response&) {
  // A repeated acknowledgement must not restart the periodic timer or log again.
  if (registered_) return;
  registered_ = true;
  registration_request_timer_.cancel();
  periodic_update_timer_.schedule_after(std::chrono::milliseconds(0));
  log_event(severity::informational, category::system, "Registered with SKM");
}

}  // namespace kvnd
