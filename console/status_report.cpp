#include "console/status_report.h"

#include <cstdio>
#include <ctime>

#include "common/mcmd/catalogue.h"
#include "common/net/address.h"
#include "common/status/status_report.h"
#include "console/command_client.h"

namespace kvnd {

status_line read_status_line(io::packet::input_stream in) {
  const status::status_text t = status::read_status_text(in);
  return {t.transmit, t.area, t.bound, t.area_text, t.reason, t.near_shore};
}

status_report read_status_report(io::packet::input_stream in) {
  const status::status_report r = status::read_status_report(in);
  return {r.longitude,
          r.latitude,
          r.heading,
          r.tick_delay_ms,
          r.tracking_period_min,
          r.transmit,
          r.automatic,
          r.stealth,
          r.last_poll,
          r.seconds_running,
          r.management_address.value(),
          r.management_value,
          r.coordinated_area,
          r.coordinated_area_transmit,
          r.shoreline_km,
          r.near_shore};
}

poll_statistics read_poll_statistics(io::packet::input_stream in) {
  poll_statistics s;
  s.polls = in.read<std::uint32_t>();
  s.errors = in.read<std::uint32_t>();
  s.error_text = in.read_text();
  return s;
}

status_line fetch_status_line() {
  request r(multicommand::code::status_text);
  r.send();
  return read_status_line(r.status_result());
}

full_status fetch_full_status() {
  request r(multicommand::code::status_report);
  r.then(multicommand::code::acu_poll_statistics).then(multicommand::code::modem_poll_statistics);
  r.send();
  full_status s;
  s.report = read_status_report(r.status_result());
  s.acu = read_poll_statistics(r.status_result());
  s.modem = read_poll_statistics(r.status_result());
  return s;
}

std::string transmit_text(bool allowed) { return allowed ? "Enabled" : "Disabled"; }

std::string position_text(std::int32_t longitude, std::int32_t latitude) {
  // Single precision, as the unit has always shown it.
  char text[64];
  // The inputs are millionths of a degree, longitude first. The detour through float costs digits:
  // 123456789 becomes 123.456789 and prints as 123.456787.
  std::snprintf(text, sizeof text, "%.6f,%.6f", static_cast<double>(static_cast<float>(longitude / 1e6)),
                static_cast<double>(static_cast<float>(latitude / 1e6)));
  return text;
}

std::string last_position_text(const status_report& r) {
  std::string text = position_text(r.longitude, r.latitude);
  // Zero means there is nothing to add, for the area as for the shoreline below. A distance of
  // 12.5 appends " (12.500)".
  if (r.coordinated_area != 0) text += " in coordinated area " + std::to_string(r.coordinated_area);
  if (r.shoreline_km != 0) {
    char km[48];
    std::snprintf(km, sizeof km, " (%.3f)", r.shoreline_km);
    text += km;
  }
  return text;
}

std::string heading_text(std::int32_t heading) {
  char text[32];
  // Also in millionths: 123450000 gives "123.45".
  std::snprintf(text, sizeof text, "%.2f", heading / 1e6);
  return text;
}

std::string utc_text(std::uint32_t seconds) {
  const std::time_t t = seconds;
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[64];
  // The layout of date and time follows the program's C locale, but the time is UTC. Zero gets no
  // special text and shows the start of the Unix epoch.
  std::strftime(text, sizeof text, "%x %X", &parts);
  return text;
}

std::string poll_text(const poll_statistics& s) {
  // Also keeps the divisions below from dividing by zero.
  if (s.polls == 0) return "N/A";
  // Where long has 64 bits, the multiplication by 100 cannot overflow even with full 32-bit
  // counters.
  const long polls = s.polls, errors = s.errors;
  char text[96];
  // The text decides the wording, not the error count: one that contains neither "ON" nor "Off",
  // in exactly that case, counts as a failure.
  const bool failing = !s.error_text.empty() && s.error_text.find("ON") == std::string::npos &&
                       s.error_text.find("Off") == std::string::npos;
  if (failing) {
    // Percentages are cut, not rounded: 3 errors in 200 polls give "1% failed (3/200)", and the
    // other branch would give "98% succeeded (197/200)".
    std::snprintf(text, sizeof text, "%d%% failed (%ld/%ld), ", static_cast<int>(errors * 100 / polls), errors, polls);
    return text + s.error_text;
  }
  std::snprintf(text, sizeof text, "%d%% succeeded (%ld/%ld)", static_cast<int>((polls - errors) * 100 / polls),
                polls - errors, polls);
  return s.error_text.empty() ? std::string(text) : text + (", " + s.error_text);
}

std::string up_time_text(std::uint32_t seconds) {
  // Each unit is what the larger one leaves over: 93784 gives 1 days, 2 hours, 3 minutes, 4
  // seconds.
  return std::to_string(seconds / 86400) + " days, " + std::to_string(seconds / 3600 % 24) + " hours, " +
         std::to_string(seconds / 60 % 60) + " minutes, " + std::to_string(seconds % 60) + " seconds";
}

std::string managing_skm_text(std::uint32_t address, std::uint32_t version) {
  // Without an address the version is not shown either.
  if (address == 0) return "unknown";
  std::string text = net::ipv4(address).to_string();
  if (version != 0) {
    // One byte for each part from the top, with the lowest byte left out: 0x02050300 gives
    // "2.5.3".
    text += " (" + std::to_string(version >> 24) + "." + std::to_string(version >> 16 & 0xFF) + "." +
            std::to_string(version >> 8 & 0xFF) + ")";
  }
  return text;
}

}  // namespace kvnd
