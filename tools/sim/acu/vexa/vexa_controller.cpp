#include "tools/sim/acu/vexa/vexa_controller.h"

#include <cmath>
#include <stdexcept>

#include "common/io/input_stream.h"
#include "common/io/output_stream.h"
#include "tools/sim/acu/command_line.h"

namespace tarv::sim {

namespace {

constexpr std::uint8_t reply_flag = 0x80;
constexpr std::size_t largest_payload = 1397;

// Even 360 degrees gives 360000000, well within 32 bits.
std::int32_t millionths(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 1000000)); }

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

const char* name_of(antenna_state state) {
  switch (state) {
    case antenna_state::searching:
      return "searching";
    case antenna_state::blockage:
      return "blockage";
    case antenna_state::failure:
      return "failure";
    default:
      return "tracking";
  }
}

// Lets fill write into a buffer on the stack and returns a copy of the bytes written, so nothing
// refers to the buffer afterwards. A payload has to fit in largest_payload.
template <class Fill>
std::vector<std::uint8_t> written(Fill&& fill) {
  std::uint8_t buffer[largest_payload];
  io::packet::output_stream out(buffer, sizeof buffer);
  fill(out);
  return {out.data().begin(), out.data().end()};
}

}  // namespace

error_rule parse_error_rule(const fault_rule& when) {
  // The text is what follows the first space and may contain more of them; without a space it is
  // empty.
  const std::size_t space = when.argument.find(' ');
  const unsigned code = whole_number(when.argument.substr(0, space));
  if (code == 0 || code > 255) throw std::invalid_argument("error status must be 1 to 255");
  return {when, static_cast<std::uint8_t>(code), space == std::string::npos ? "" : when.argument.substr(space + 1)};
}

// satellite_ is computed from settings_, not from the parameter, which has been moved from by
// then. settings_ must therefore be declared before satellite_.
vexa_controller::vexa_controller(vexa_settings settings, route vessel, state_schedule schedule,
                                 std::function<double()> clock, transcript& log)
    : settings_(std::move(settings)),
      vessel_(std::move(vessel)),
      schedule_(std::move(schedule)),
      clock_(std::move(clock)),
      log_(log),
      satellite_(millionths(settings_.satellite)) {}

// Returns the first rule that covers the request, or null. Drop and similar lists hold fault_rule
// itself, while delay and error rules carry theirs in `when`. The pointer leads into the settings,
// so the lists must not change while it is in use.
template <class Rule>
const Rule* vexa_controller::hit(const std::vector<Rule>& rules, std::uint8_t type, unsigned nth) const {
  for (const Rule& rule : rules) {
    const fault_rule* when = nullptr;
    if constexpr (std::is_same_v<Rule, fault_rule>) {
      when = &rule;
    } else {
      when = &rule.when;
    }
    if (when->covers(type, nth)) return &rule;
  }
  return nullptr;
}

std::optional<datagram_reply> vexa_controller::answer(std::span<const std::uint8_t> request) {
  // Too short to hold a type and a sequence number; it is logged but not counted.
  if (request.size() < 2) {
    log_.write("ignored", text_of(request));
    return std::nullopt;
  }
  const std::uint8_t type = request[0];
  const std::uint8_t sequence = request[1];
  const auto payload = request.subspan(2);
  log_.write("recv", std::to_string(type) + " " + std::to_string(sequence) + " " + std::to_string(payload.size()) +
                         " " + text_of(payload));
  // Counted before any fault is applied, so dropped requests count too. With drop 2:1 the first
  // request of type 2 is lost and its resend, number 2, is answered.
  const unsigned nth = ++received_[type];
  // Comes before reply_to(), so a dropped satellite request changes nothing.
  if (hit(settings_.drop, type, nth)) return std::nullopt;

  outcome result;
  // An error rule replaces the handling altogether: a type 3 request answered this way leaves the
  // satellite as it was.
  if (const error_rule* e = hit(settings_.error, type, nth)) {
    result = {e->status, bytes_of(e->text)};
  } else {
    result = reply_to(type, payload);
  }
  datagram_reply reply;
  // The three header bytes are mark, sequence and status. For a stale reply to sequence 0 the cast
  // turns -1 into 255.
  reply.bytes = {hit(settings_.unmarked, type, nth) ? std::uint8_t{0} : reply_flag,
                 static_cast<std::uint8_t>(hit(settings_.stale, type, nth) ? sequence - 1 : sequence), result.status};
  reply.bytes.insert(reply.bytes.end(), result.payload.begin(), result.payload.end());
  // Done after the reply is complete, so it removes the status and the payload but keeps an
  // unmarked or stale header.
  if (hit(settings_.truncated, type, nth)) reply.bytes.resize(2);
  if (const delay_rule* d = hit(settings_.delay, type, nth)) reply.delay = d->delay;
  return reply;
}

vexa_controller::outcome vexa_controller::reply_to(std::uint8_t type, std::span<const std::uint8_t> payload) {
  switch (type) {
    case 0:
      return {success, written([&](io::packet::output_stream& out) {
                out.write<std::uint8_t>(0);
                out.write<std::uint8_t>(settings_.highest_version);
                out.write_bytes(settings_.identity.data(), settings_.identity.size());
              })};
    case 1:
      return {success, bytes_of(settings_.identity)};
    case 2:
      return {success, status_payload(false)};
    case 3:
      return point(payload);
    case 4:
      // A controller limited to version 0 does not know this type and falls through to the unknown
      // message reply.
      if (settings_.highest_version >= 1) return {success, status_payload(true)};
      break;
  }
  return {unknown_message, bytes_of("unknown message type")};
}

vexa_controller::outcome vexa_controller::point(std::span<const std::uint8_t> payload) {
  io::packet::input_stream in(payload);
  // Checked before anything is stored, so a malformed request keeps the earlier satellite and
  // tuning.
  if (in.remaining() < sizeof(std::int32_t)) return {malformed_request, bytes_of("malformed request")};
  // Kept in the unit it arrives in, the same millionths satellite_ starts with, so type 4 returns
  // the number unchanged.
  satellite_ = in.read<std::int32_t>();
  tuning_ = text_of(in.rest());
  return {success, {}};
}

std::vector<std::uint8_t> vexa_controller::status_payload(bool with_satellite) const {
  // Read once, so that position and state belong to the same moment.
  const double now = clock_();
  const fix here = vessel_.at(now);
  const antenna_state state = schedule_.at(now);
  return written([&](io::packet::output_stream& out) {
    // The enum's order is part of the protocol: tracking is sent as 0, searching 1, blockage 2,
    // failure 3.
    out.write<std::uint8_t>(static_cast<std::uint8_t>(state));
    // Sits between state and position, so the longitude starts at payload byte 5 instead of 1.
    if (with_satellite) out.write<std::int32_t>(satellite_);
    out.write<std::int32_t>(millionths(here.longitude));
    out.write<std::int32_t>(millionths(here.latitude));
    out.write<std::int32_t>(millionths(here.heading));
    const std::string text = name_of(state);
    out.write_bytes(text.data(), text.size());
  });
}

}  // namespace tarv::sim
