#include "daemon/acu/seatel/seatel_acu.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "daemon/acu/errors.h"
#include "daemon/acu/seatel/replies.h"

namespace kvnd::acu {

namespace {

constexpr char cr = '\r';
constexpr char prompt = '>';
constexpr int verify_reads = 3;
constexpr std::string_view rfselect = "rfselect=";

const char* const longitude_high = "Invalid response while reading MSB Satellite Longitude";
const char* const longitude_low = "Invalid response while reading LSB Satellite Longitude";
const char* const frequency_high = "Invalid response while reading MSB frequency";
const char* const frequency_low = "Invalid response while reading LSB frequency";
const char* const baud_high = "Invalid response while reading MSB baud rate";
const char* const baud_low = "Invalid response while reading LSB baud rate";

}  // namespace

void seatel_acu::set_options(const std::string& options) {
  validate_ = true;
  ignore_error_ = false;
  if (options.empty()) return;
  const bool no_validation = options.find("novalidate") != std::string::npos;
  const bool ignoring = options.find("ignore_error") != std::string::npos;
  if (!no_validation && !ignoring) throw std::runtime_error("Unexpected device option(s).");
  validate_ = !no_validation;
  ignore_error_ = ignoring;
}

void seatel_acu::on_connect(channel& link) {
  constexpr std::size_t greeting_buffer = 256;
  link.read_until(greeting_buffer, '\n');
}

std::string seatel_acu::command(std::string_view text, char terminator) {
  std::string reply = transact(text, terminator);
  seatel::check_not_corrupt(reply);
  return reply;
}

void seatel_acu::poll(const poll_hint&, acu_status& status) {
  exchange([&] {
    const seatel::position where = seatel::parse_position(command("?@\r", cr));
    const std::int32_t heading = seatel::parse_heading(command("H", cr));
    const acu_state state = seatel::decode_status(command("S", cr), ignore_error_);
    status.latitude = where.latitude;
    status.longitude = where.longitude;
    status.heading = heading;
    status.state = state;
    status.satellite_known = false;
  });
}

void seatel_acu::send_setting(const std::string& text, const char* failure_text) {
  if (command(text, prompt).find("\r\n") == std::string::npos) {
    throw exception(failure_text, exception::setting_refused);
  }
}

void seatel_acu::send_options(const std::string& options) {
  std::istringstream words(options);
  for (std::string word; words >> word;) {
    if (word.find(rfselect) == std::string::npos) continue;
    command(word.substr(std::min(word.size(), rfselect.size())) + cr, prompt);
  }
}

void seatel_acu::set_satellite(const satellite_setting& s) {
  const int tenths = seatel::tenths_of_longitude(s.longitude);
  const int mhz = s.frequency / 1000000;
  const auto set_longitude = [&] { send_setting(seatel::setting('T', tenths), "Failed to set Longitude"); };
  const auto set_polarization = [&] {
    send_setting(seatel::polarization_setting(s.polarization), "Failed to set Polarity");
  };
  const auto set_frequency = [&] { send_setting(seatel::setting('c', mhz), "Failed to set Frequency"); };
  exchange([&] {
    set_longitude();
    set_polarization();
    set_frequency();
    send_setting(seatel::setting('d', s.bandwidth / 1000), "Failed to set Bandwidth");
    send_options(s.options);
    if (!validate_) return;
    verify([&] { return read_register_pair('h', longitude_high, 'i', longitude_low); }, tenths, set_longitude);
    verify([&] { return read_polarization(); }, s.polarization, set_polarization);
    verify([&] { return read_register_pair('q', frequency_high, 'r', frequency_low); }, mhz, set_frequency);
  });
}

void seatel_acu::verify(const std::function<long()>& read, long expected, const std::function<void()>& send_again) {
  for (int reads = 0; reads < verify_reads; ++reads) {
    if (read() == expected) return;
    send_again();
  }
  throw exception("Parameter set/get verify failed", exception::setting_refused);
}

int seatel_acu::read_register_pair(char high, const char* high_text, char low, const char* low_text) {
  const auto read = [&](char letter, const char* failure_text) {
    return seatel::parse_register(command(std::string("m") + letter + "999\r", prompt), failure_text);
  };
  const int msb = read(high, high_text);
  return msb * 256 + read(low, low_text);
}

std::uint32_t seatel_acu::read_polarization() { return seatel::parse_polarization(command("mW999\r", prompt)); }

void seatel_acu::get_satellite(satellite_setting& s) {
  exchange([&] {
    s.longitude = read_register_pair('h', longitude_high, 'i', longitude_low);
    s.polarization = read_polarization();
    s.frequency = read_register_pair('q', frequency_high, 'r', frequency_low);
    s.bandwidth = read_register_pair('s', baud_high, 't', baud_low) / 4;
    s.options.clear();
  });
}

}  // namespace kvnd::acu
