/*
 * Turns the daemon's device operations into text commands, each answered by a value or by a
 * refusal starting with "$N". value_of() is the common path: it sends a command, throws on a
 * refusal and strips the reply's prefix. Settings are gated by readiness_, which inertial_check()
 * and mode_check() update and require_ready() tests, so set_satellite() has to run them in that
 * order. While the inertial unit still initialises, a timed recheck keeps readiness_ current
 * between settings.
 */
#include "daemon/acu/orbit/orbit_al_7xxx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "daemon/acu/errors.h"

namespace kvnd::acu {

namespace {

constexpr std::string_view refusal_mark = "$N";
constexpr std::size_t value_start = 3;
// Ends the reply to the inertial query alone; the other commands' replies end in a zero byte.
constexpr char inertial_terminator = static_cast<char>(0xFF);
constexpr std::string_view lnb_voltage = "lnbv=";

// Every failure the driver finds itself carries the same code.
exception failure(const std::string& text) { return exception(text, exception::setting_refused); }

bool is_refusal(const std::string& reply) { return reply.compare(0, refusal_mark.size(), refusal_mark) == 0; }

std::string value_text(const std::string& reply) {
  // A reply of three characters or fewer gives an empty value, which number_in() then refuses as
  // malformed.
  return reply.size() > value_start ? reply.substr(value_start) : std::string();
}

std::string formatted(const char* format, double value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Numbers come as 32-bit floating point values.
float number_in(const std::string& value) {
  float number = 0;
  if (std::sscanf(value.c_str(), "%f", &number) != 1) throw failure("Malformed response '" + value + "'");
  return number;
}

// Toward zero; a value beyond the 32-bit range stops at its end, one that
// is not a number is 0.
std::int32_t truncated(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, double{INT32_MIN}, double{INT32_MAX}));
}

// 25.5 becomes 25500000. The same scaling turns MHz into Hz, where values above 2147.483647 stop
// at the 32-bit maximum.
std::int32_t millionths(float value) { return truncated(static_cast<double>(value) * 1000000); }

}  // namespace

std::string orbit_al_7xxx::value_of(std::string_view command, const char* failure_text, char terminator) {
  const std::string reply = transact(command, terminator);
  if (is_refusal(reply)) {
    // substr() below needs at least three characters; a bare "$N" is reported here with its text
    // instead.
    if (reply.size() < value_start) throw std::out_of_range("Short refusal '" + reply + "'");
    throw failure(failure_text + reply.substr(value_start) + ")");
  }
  return value_text(reply);
}

void orbit_al_7xxx::send_setting(const std::string& command, const char* failure_text) {
  // The value is of no interest: the call is made for the exception that a refusal raises.
  value_of(command, failure_text);
}

void orbit_al_7xxx::poll(const poll_hint&, acu_status& status) {
  exchange([&] {
    const std::string position = value_of("$0cr/od/shipc(lat,lon)$\n", "gps read failed (");
    float latitude = 0, longitude = 0;
    if (std::sscanf(position.c_str(), "%f,%f", &latitude, &longitude) != 2) {
      throw failure("Malformed response '" + position + "'");
    }
    const std::string heading = value_of("$0cr/od/shipm/comp$\n", "compass read failed (");
    // Nothing is stored until both replies have arrived, so a refused compass read leaves the
    // caller's status as it was.
    status.latitude = millionths(latitude);
    status.longitude = millionths(longitude);
    status.heading = millionths(number_in(heading));
    status.state = acu_state::tracking;
    status.satellite_known = false;
  });
}

void orbit_al_7xxx::inertial_check() {
  const std::string reply = transact("$0vr/od/imus(st,ti)$\n", inertial_terminator);
  // A refusal or an unreadable answer proves nothing about the unit, so the readiness keeps its
  // last value.
  if (is_refusal(reply)) return;
  char status = 0;
  int remaining = 0;
  // After the prefix, "A,12" gives the status 'A' and 12 remaining; only the number decides.
  if (std::sscanf(value_text(reply).c_str(), "%1c,%d", &status, &remaining) != 2) return;
  if (remaining == 0) {
    // This also lifts not_step_track, so that a controller since put into step-track mode gets a
    // new chance in mode_check().
    readiness_ = ready_for_settings;
    return;
  }
  readiness_ = initialising;
  recheck_.schedule_after(inertial_recheck_period);
}

void orbit_al_7xxx::inertial_recheck() {
  try {
    inertial_check();
  } catch (const std::exception&) {
    // The readiness stays as it was; every setting checks again first.
  }
}

void orbit_al_7xxx::mode_check() {
  // Without this guard a step-track answer would raise a controller that is still initialising to
  // ready.
  if (readiness_ != ready_for_settings) throw failure("ACU not ready");
  const std::string reply = transact("$0cr/od/mode$\n", '\0');
  // A refusal counts as not being in step-track mode, which makes the next require_ready() throw.
  readiness_ = !is_refusal(reply) && reply.find("stept") != std::string::npos ? ready_for_settings : not_step_track;
}

void orbit_al_7xxx::require_ready() {
  if (readiness_ != ready_for_settings) throw failure("ACU not ready for set command");
}

void orbit_al_7xxx::before_stop() {
  // Cancelled first, so that no recheck stays pending for a stopped device.
  recheck_.cancel();
  readiness_ = stopped;
}

void orbit_al_7xxx::set_satellite(const satellite_setting& s) {
  exchange([&] {
    inertial_check();
    require_ready();
    mode_check();
    // Called a second time because mode_check() may just have lowered the readiness.
    require_ready();
    if (!s.options.empty()) {
      std::istringstream pieces(s.options);
      for (std::string piece; std::getline(pieces, piece, ';');) {
        // "lnbv=13" sends "$0cw/ms/rcv/lnbv/13$"; pieces without that key are skipped.
        const std::size_t at = piece.find(lnb_voltage);
        if (at == std::string::npos) continue;
        send_setting("$0cw/ms/rcv/lnbv/" + piece.substr(at + lnb_voltage.size()) + "$\n", "set rcv/lnbv failed (");
      }
    }
    // Millionths go out as degrees with three decimals: 19200000 is sent as "19.200".
    send_setting(formatted("$0cw/os/satset/lon/%0.3f$\n", s.longitude * 0.000001), "set satlon failed (");
    send_setting(formatted("$0cw/ms/rcv/freq/%0.3f$\n", s.frequency * 0.000001), "set if-freq failed (");
    // Hz become whole kHz, the fraction cut: 50000 is sent as "50".
    send_setting("$0cw/ms/nbr/ifbw/" + std::to_string(s.bandwidth / 1000) + "$\n", "set if-bw failed (");
    // Polarization 0 (none) is refused too: the controller is only ever sent "hl" or "vl".
    if (s.polarization != 1 && s.polarization != 2) throw failure("Unknown polarization");
    send_setting(std::string("$0cw/os/polcmd/") + (s.polarization == 1 ? "hl$\n" : "vl$\n"), "set polarity failed (");
    // Blocks the calling thread for three seconds between the last setting and the acquire
    // command.
    std::this_thread::sleep_for(acquire_delay);
    send_setting("$0cw/od/mode/acqs$\n", "acquire command failed (");
  });
}

void orbit_al_7xxx::get_satellite(satellite_setting& s) {
  exchange([&] {
    const std::string longitude = value_of("$0cr/os/satset/lon$\n", "sat position read failed (");
    const std::string polarization = value_of("$0cr/os/polcmd$\n", "sat position read failed (");
    const std::string frequency = value_of("$0cr/ms/rcv/freq$\n", "if freq read failed (");
    const std::string bandwidth = value_of("$0cr/ms/nbr/ifbw$\n", "if freq read failed (");
    s.longitude = millionths(number_in(longitude));
    // Matched anywhere in the value; a text with neither mark reads as 0, none.
    s.polarization = polarization.find("hl") != std::string::npos   ? 1
                     : polarization.find("vl") != std::string::npos ? 2
                                                                    : 0;
    s.frequency = millionths(number_in(frequency));
    // The bandwidth is read in kHz, the counterpart of the division in set_satellite().
    s.bandwidth = truncated(static_cast<double>(number_in(bandwidth)) * 1000);
    s.options.clear();
  });
}

}  // namespace kvnd::acu
