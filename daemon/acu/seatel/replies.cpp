/*
 * Decodes the text replies of the antenna controller into the daemon's units and builds the
 * setting commands sent to it. The functions keep no state and do not depend on each other's
 * order. Most malformed input is thrown as a bad_reply exception that the caller can tell by its
 * code. Positions are read strictly, character by character, while the other parsers search for a
 * letter or a prefix and read the number after it.
 */
#include "daemon/acu/seatel/replies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "daemon/acu/errors.h"

namespace kvnd::acu::seatel {

namespace {

constexpr int status_bytes = 4;

exception bad_reply(const std::string& text) { return exception(text, exception::bad_reply); }

// Printable ASCII, the usual line controls and DEL; a byte with the high bit set marks the reply
// as corrupt.
bool allowed(char c) { return (c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n' || c == '\t' || c == 0x7F; }

// Reads the position format one field at a time.
class position_reader {
 public:
  explicit position_reader(const std::string& reply) : reply_(reply) {}

  void expect(char c) {
    if (at_end() || reply_[at_] != c) throw malformed();
    ++at_;
  }
  // The run of digits here, as degrees and whole minutes in millionths.
  std::int32_t angle() {
    // The last two digits are minutes and those before them degrees: "4530" is 45 degrees 30
    // minutes, 45500000, and "12345" is 123750000.
    const std::size_t start = at_;
    long digits = 0;
    while (!at_end() && reply_[at_] >= '0' && reply_[at_] <= '9') {
      // More than five digits are malformed; stopping at the sixth keeps a
      // long run of them from overflowing the number.
      if (at_ - start == 5) throw malformed();
      digits = digits * 10 + (reply_[at_++] - '0');
    }
    if (at_ == start) throw malformed();
    const long degrees = digits / 100;
    const long minutes = digits % 100;
    return static_cast<std::int32_t>(degrees * 1000000 + minutes * 1000000 / 60);
  }
  // One of the two hemisphere letters; true for the negative one.
  bool hemisphere(char positive, char negative) {
    if (at_end() || (reply_[at_] != positive && reply_[at_] != negative)) throw malformed();
    return reply_[at_++] == negative;
  }
  exception malformed() const { return bad_reply("Malformed response '" + reply_ + "'"); }

 private:
  bool at_end() const { return at_ >= reply_.size(); }

  const std::string& reply_;
  std::size_t at_ = 0;
};

}  // namespace

void check_not_corrupt(const std::string& reply) {
  for (char c : reply) {
    if (!allowed(c)) throw bad_reply("Corrupt response '" + reply + "'");
  }
}

// Accepts the form "@4530,N,12345,W,", here giving 45500000 and -123750000; text after the last
// comma is not looked at.
position parse_position(const std::string& reply) {
  position_reader in(reply);
  in.expect('@');
  std::int32_t latitude = in.angle();
  in.expect(',');
  if (in.hemisphere('N', 'S')) latitude = -latitude;
  in.expect(',');
  std::int32_t longitude = in.angle();
  in.expect(',');
  if (in.hemisphere('E', 'W')) longitude = -longitude;
  // A missing last comma gets its own message, unlike the "Malformed response" of the fields
  // before it.
  try {
    in.expect(',');
  } catch (const exception&) {
    throw bad_reply("unexpected response format");
  }
  return {latitude, longitude};
}

std::int32_t parse_heading(const std::string& reply) {
  const std::size_t h = reply.find('H');
  if (h == std::string::npos) throw bad_reply("Invalid response received");
  // Tenths beyond any heading are cut so that the product stays in range.
  const long tenths = std::clamp(std::strtol(reply.c_str() + h + 1, nullptr, 10), -21474L, 21474L);
  // "H1234" is 123.4 degrees, so 123400000. The limit of 21474 gives 2147400000, just inside 32
  // bits; 21475 would overflow.
  return static_cast<std::int32_t>(tenths * 100000);
}

acu_state decode_status(const std::string& reply, bool ignore_error) {
  const std::size_t s = reply.find('S');
  if (s == std::string::npos) throw std::runtime_error("invalid response received");
  // Four status bytes must follow the 'S', or the reads below would pass the end of the reply.
  if (reply.size() - s - 1 < status_bytes) throw std::out_of_range("Short status response '" + reply + "'");
  const auto byte = [&](int n) { return static_cast<unsigned char>(reply[s + n]); };
  // The order is the priority: failure hides blockage, which hides searching, then tracking.
  // "SH@@@" has only the tracking bit among those tested; "SHD@@" also has 0x04 in its second byte
  // and is a blockage.
  if (!ignore_error && ((byte(4) & 0x0F) != 0 || (byte(3) & 0x3F) != 0)) return acu_state::failure;
  if ((byte(2) & 0x04) != 0) return acu_state::blockage;
  if ((byte(2) & 0x33) != 0) return acu_state::searching;
  if ((byte(1) & 0x08) != 0) return acu_state::tracking;
  return acu_state::unknown;
}

std::uint8_t parse_register(const std::string& reply, const char* failure_text) {
  // A reply shorter than two characters fails here as well, which keeps the substr() below in
  // range.
  if (reply.compare(0, 2, "m0") != 0) throw bad_reply(failure_text);
  return static_cast<std::uint8_t>(std::strtoul(reply.substr(2, 3).c_str(), nullptr, 10));
}

std::uint32_t parse_polarization(const std::string& reply) {
  const std::size_t m = reply.find('m');
  if (m != std::string::npos) {
    long angle = std::strtol(reply.c_str() + m + 1, nullptr, 10);
    // Codes 72 and 74 mean the same as 2 and 4: "m0072" becomes 2 and returns 1, horizontal. 70
    // itself is not reduced and is refused.
    if (angle > 70) angle -= 70;
    if (angle == 0 || angle == 2 || angle == 4) return static_cast<std::uint32_t>(angle / 2);
  }
  throw bad_reply("Invalid ACU response: getPolang()");
}

int tenths_of_longitude(std::int32_t orbital_position) {
  // The sign flips because the result counts westward, in tenths from 0 to 3599: 19200000 (19.2
  // east) gives -192 and wraps to 3408, while 30 degrees west gives 300.
  int tenths = -(orbital_position / 100000);
  while (tenths < 0) tenths += 3600;
  while (tenths > 3599) tenths -= 3600;
  return tenths;
}

std::string setting(char letter, int value) {
  char text[32];
  // Pads to four digits, so 45 goes out as "0045" between the letter and the carriage return.
  std::snprintf(text, sizeof text, "%c%04d%c", letter, value, '\r');
  return text;
}

std::string polarization_setting(std::uint32_t polarization) {
  // Twice the polarization value, matching the halving in parse_polarization(); a value other than
  // 1 or 2 is sent as none.
  const char* code = polarization == 2 ? "004" : polarization == 1 ? "002" : "000";
  return std::string("mW") + code + '\r';
}

}  // namespace kvnd::acu::seatel
