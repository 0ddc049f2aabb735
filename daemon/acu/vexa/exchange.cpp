/*
 * Runs one request over a link that may lose or delay datagrams. exchange() builds the datagram
 * once and resends the same bytes; answers() picks out the matching reply, and payload_of() turns
 * it into a payload or an exception. A matching reply with a non-zero status ends the exchange at
 * once, without another try.
 */
#include "daemon/acu/vexa/exchange.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/io/output_stream.h"
#include "daemon/acu/errors.h"
#include "daemon/acu/vexa/exception.h"

namespace kvnd::acu::vexa {

namespace {

constexpr std::size_t reply_header = 3;
constexpr std::uint8_t reply_mark = 0x80;

bool answers(std::span<const std::uint8_t> reply, std::uint8_t sequence) {
  // The length test comes first: it covers the reads here and those of payload_of(), which does
  // not check the length itself.
  return reply.size() >= reply_header && (reply[0] & reply_mark) != 0 && reply[1] == sequence;
}

// The payload of a successful reply; otherwise the status and the
// controller's text up to its first zero byte.
bytes payload_of(std::span<const std::uint8_t> reply) {
  const std::uint8_t status = reply[2];
  const auto payload = reply.subspan(reply_header);
  if (status != 0) {
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    throw exception(std::to_string(status) + " : " + std::string(payload.begin(), end), status);
  }
  return bytes(payload.begin(), payload.end());
}

}  // namespace

bytes exchange(transport& link, std::uint8_t type, std::uint8_t sequence, std::span<const std::uint8_t> payload) {
  std::array<std::uint8_t, max_datagram> request;
  io::packet::output_stream out(request.data(), request.size());
  out.write<std::uint8_t>(type);
  out.write<std::uint8_t>(sequence);
  out.write_bytes(payload.data(), payload.size());
  link.flush();

  std::array<std::uint8_t, max_datagram> reply;
  for (int failed = 0;; ++failed) {
    link.send(out.data());
    std::size_t length = 0;
    try {
      length = link.receive(reply);
    } catch (const timeout&) {
      // Time-outs and unmatched replies share the counter: four time-outs in a row end the request
      // on the fourth, and so does a single time-out after three unmatched replies.
      if (failed >= failures_before_timeout) throw;
      continue;
    }
    const std::span<const std::uint8_t> received(reply.data(), length);
    if (answers(received, sequence)) return payload_of(received);
    if (failed + 1 >= max_attempts) throw acu::exception("No matching reply from the ACU", acu::exception::bad_reply);
  }
}

}  // namespace kvnd::acu::vexa
