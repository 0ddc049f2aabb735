#include "views.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "client.h"
#include "status/status_report.h"
#include "trace/decision_record.h"

namespace tarvctl {

namespace {

using kvnd::trace::degrees;
using kvnd::trace::position_text;

const char* acu_state_name(std::uint32_t state) {
  return state <= 0xFF ? kvnd::trace::acu_state_name(static_cast<std::uint8_t>(state)) : "unknown";
}

const char* flag(bool on) { return on ? "true" : "false"; }

}  // namespace

status parse_status(io::packet::input_stream text, io::packet::input_stream report) {
  const kvnd::status::status_text t = kvnd::status::read_status_text(text);
  const kvnd::status::status_report r = kvnd::status::read_status_report(report);
  status s;
  s.transmit = t.transmit;
  s.area = t.area;
  s.bound = t.bound;
  s.area_text = t.area_text;
  s.reason = t.reason;
  s.near_shore = t.near_shore;
  s.longitude = r.longitude;
  s.latitude = r.latitude;
  s.heading = r.heading;
  s.automatic = r.automatic;
  s.stealth = r.stealth;
  s.last_poll = r.last_poll;
  s.seconds_running = r.seconds_running;
  s.coordinated_area = r.coordinated_area;
  return s;
}

std::string format(const status& s) {
  std::string out = std::string("transmit:  ") + (s.transmit ? "allowed" : "inhibited (" + s.reason + ")") + "\n";
  out += "area:      " + std::to_string(s.area) + " bound " + std::to_string(s.bound) + "  " + s.area_text + "\n";
  out += "position:  " + position_text(s.latitude, s.longitude) + "  heading " + degrees(s.heading) + "\n";
  out += std::string("handoff:   ") + (s.automatic ? "automatic" : "manual") + (s.stealth ? ", stealth" : "") + "\n";
  out += "near shore: " + std::string(s.near_shore ? "yes" : "no") + "  coordinated area " +
         std::to_string(s.coordinated_area) + "\n";
  out += "last poll: " + utc(s.last_poll) + "  running " + std::to_string(s.seconds_running) + " s";
  return out;
}

std::string format_json(const status& s) {
  return std::string("{\"transmit\":") + flag(s.transmit) + ",\"reason\":" + json_string(s.reason) +
         ",\"area\":" + std::to_string(s.area) + ",\"bound\":" + std::to_string(s.bound) +
         ",\"area_text\":" + json_string(s.area_text) + ",\"longitude\":" + degrees(s.longitude) +
         ",\"latitude\":" + degrees(s.latitude) + ",\"heading\":" + degrees(s.heading) +
         ",\"automatic\":" + flag(s.automatic) + ",\"stealth\":" + flag(s.stealth) +
         ",\"near_shore\":" + flag(s.near_shore) + ",\"coordinated_area\":" + std::to_string(s.coordinated_area) +
         ",\"last_poll\":" + std::to_string(s.last_poll) + ",\"seconds_running\":" + std::to_string(s.seconds_running) +
         "}";
}

std::vector<track_record> parse_track(io::packet::input_stream& result, bool backwards) {
  const auto count = result.read<std::uint32_t>();
  if (backwards) result.read<std::uint32_t>();  // the log's total
  std::vector<track_record> records;
  for (std::uint32_t i = 0; i < count; ++i) {
    track_record r;
    r.flags = result.read<std::uint8_t>();
    r.modem_model = result.read<std::uint8_t>();
    r.time = result.read<std::uint32_t>();
    r.longitude = result.read<std::int32_t>();
    r.latitude = result.read<std::int32_t>();
    r.heading = result.read<std::int32_t>();
    result.skip(4);
    r.satellite = result.read<std::int32_t>();
    r.transmit = result.read<bool>();
    r.acu_state = result.read<std::uint32_t>();
    r.modem_status.resize(result.read<std::uint8_t>());
    result.read_bytes(r.modem_status.data(), r.modem_status.size());
    records.push_back(std::move(r));
  }
  return records;
}

std::string format(const track_record& r) {
  const bool position = (r.flags & 1) != 0;
  std::string out = utc(r.time) + "  ";
  out += position ? position_text(r.latitude, r.longitude) + "  hdg " + degrees(r.heading) : "position N/A";
  out += r.satellite == static_cast<std::int32_t>(0x80000000) ? "  satellite none" : "  satellite " + degrees(r.satellite);
  out += std::string("  tx ") + (r.transmit ? "on" : "off") + "  acu " + acu_state_name(r.acu_state);
  out += (r.flags & 2) != 0 ? "  modem status " + std::to_string(r.modem_status.size()) + " bytes" : "  modem N/A";
  return out;
}

std::string format_json(const track_record& r) {
  std::string status_hex;
  for (std::uint8_t b : r.modem_status) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    status_hex += two;
  }
  return "{\"time\":" + std::to_string(r.time) + ",\"position_valid\":" + flag((r.flags & 1) != 0) +
         ",\"modem_valid\":" + flag((r.flags & 2) != 0) + ",\"modem_model\":" + std::to_string(r.modem_model) +
         ",\"longitude\":" + degrees(r.longitude) + ",\"latitude\":" + degrees(r.latitude) +
         ",\"heading\":" + degrees(r.heading) + ",\"satellite\":" +
         (r.satellite == static_cast<std::int32_t>(0x80000000) ? std::string("null") : degrees(r.satellite)) +
         ",\"transmit\":" + flag(r.transmit) + ",\"acu_state\":" + json_string(acu_state_name(r.acu_state)) +
         ",\"modem_status\":" + json_string(status_hex) + "}";
}

}  // namespace tarvctl
