#pragma once
// Runs a registered command handler directly, as the endpoint would after
// decoding a frame, and returns the result bytes (with the endpoint's error
// results for a missing handler or a failing one).

#include <cstdint>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/not_found.h"
#include "daemon/mcmd/registry.h"
#include "tests/support/bytes.h"

namespace tarv::testing {

inline bytes dispatch(std::uint16_t code, const bytes& payload = {}) {
  std::uint8_t reply[1468];
  kvnd::multicommand::request rq;
  rq.payload = io::packet::input_stream(payload.data(), payload.size());
  rq.code = code;
  kvnd::multicommand::response rs{io::packet::output_stream(reply, sizeof reply)};
  try {
    kvnd::multicommand::handlers().dispatch(rq, rs);
  } catch (const not_found&) {
    return hex("80");
  } catch (const std::exception& failure) {
    return hex("81") + text(failure.what());
  }
  return bytes(rs.out.data().begin(), rs.out.data().end());
}

// The same for a handler that may give its result later (response::defer):
// called on the main queue, it returns the result as a future to be waited
// for outside it.
inline std::shared_future<bytes> dispatch_deferred(std::uint16_t code, const bytes& payload = {}) {
  auto result = std::make_shared<std::promise<bytes>>();
  std::shared_future<bytes> later = result->get_future().share();
  std::uint8_t reply[1468];
  kvnd::multicommand::request rq;
  rq.payload = io::packet::input_stream(payload.data(), payload.size());
  rq.code = code;
  kvnd::multicommand::response rs{io::packet::output_stream(reply, sizeof reply)};
  // The result's length goes before it, as in a reply.
  auto length = rs.out.reserve<std::uint16_t>();
  rs.result_start = rs.out.written();
  try {
    kvnd::multicommand::handlers().dispatch(rq, rs);
  } catch (const not_found&) {
    result->set_value(hex("80"));
    return later;
  } catch (const std::exception& failure) {
    result->set_value(hex("81") + text(failure.what()));
    return later;
  }
  length.set(static_cast<std::uint16_t>(rs.out.written() - rs.result_start));
  const auto built = rs.out.data();
  const bytes whole(built.begin(), built.end());
  if (!rs.held) {
    result->set_value(bytes(whole.begin() + 2, whole.end()));
    return later;
  }
  rs.held->hold(
      whole, [result](std::span<const std::uint8_t> sent) { result->set_value(bytes(sent.begin() + 2, sent.end())); });
  return later;
}

// Big-endian 32-bit values, for payloads.
inline bytes be32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

}  // namespace tarv::testing
