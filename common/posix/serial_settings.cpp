#include "common/posix/serial_settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace posix {

namespace {

struct speed {
  unsigned baud;
  speed_t code;
};

constexpr std::array<speed, 9> speeds{{{1200, B1200},
                                       {1800, B1800},
                                       {2400, B2400},
                                       {4800, B4800},
                                       {9600, B9600},
                                       {19200, B19200},
                                       {38400, B38400},
                                       {57600, B57600},
                                       {115200, B115200}}};

const speed* find_speed(unsigned baud) {
  const auto found = std::find_if(speeds.begin(), speeds.end(), [&](const speed& s) { return s.baud == baud; });
  return found == speeds.end() ? nullptr : &*found;
}

bool setting_field(std::string_view field) {
  return std::all_of(field.begin(), field.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ','; });
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t end = text.find(at);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

unsigned baud_of(std::string_view field) {
  unsigned value = 0;
  if (field.empty() || field.size() > 6) throw std::runtime_error("Invalid baud rate");
  for (char c : field) {
    if (c < '0' || c > '9') throw std::runtime_error("Invalid baud rate");
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (find_speed(value) == nullptr) throw std::runtime_error("Invalid baud rate");
  return value;
}

// "8N1" and its flow control words.
void read_framing(std::string_view field, serial_settings& s) {
  const std::vector<std::string_view> words = split(field, ',');
  const std::string_view framing = words.front();
  if (framing.empty() || (framing[0] != '7' && framing[0] != '8')) throw std::runtime_error("Invalid data bits");
  s.data_bits = static_cast<unsigned>(framing[0] - '0');
  const char parity = framing.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(framing[1]))) : 0;
  if (parity != 'N' && parity != 'E' && parity != 'O') throw std::runtime_error("Invalid parity");
  s.parity = parity;
  const std::string_view stop = framing.substr(2);
  if (stop != "1" && stop != "2") throw std::runtime_error("Invalid stop bits");
  s.stop_bits = static_cast<unsigned>(stop[0] - '0');
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "rtscts") {
      s.rtscts = true;
    } else if (words[i] == "xonxoff") {
      s.xonxoff = true;
    } else {
      throw std::runtime_error("Invalid flow control");
    }
  }
}

}  // namespace

serial_settings parse_serial_settings(std::string_view text) {
  std::vector<std::string_view> fields = split(text, ':');
  // Taken from the end: at most two setting fields, and the path keeps at
  // least its first field.
  std::size_t settings = 0;
  while (settings < 2 && settings + 1 < fields.size() && setting_field(fields[fields.size() - 1 - settings])) {
    ++settings;
  }
  serial_settings s;
  const std::size_t path_fields = fields.size() - settings;
  s.device = std::string(text.substr(0, fields.size() == path_fields
                                            ? text.size()
                                            : static_cast<std::size_t>(fields[path_fields].data() - text.data()) - 1));
  if (s.device.empty()) throw std::runtime_error("Invalid serial device");
  if (settings >= 1) s.baud = baud_of(fields[path_fields]);
  if (settings == 2) read_framing(fields[path_fields + 1], s);
  return s;
}

speed_t speed_code(unsigned baud) {
  const speed* found = find_speed(baud);
  if (found == nullptr) throw std::runtime_error("Invalid baud rate");
  return found->code;
}

std::string to_text(const serial_settings& s) {
  std::string text = s.device + ":" + std::to_string(s.baud) + ":" + std::to_string(s.data_bits) + s.parity +
                     std::to_string(s.stop_bits);
  if (s.rtscts) text += ",rtscts";
  if (s.xonxoff) text += ",xonxoff";
  return text;
}

}  // namespace posix
