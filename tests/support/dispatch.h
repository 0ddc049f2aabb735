#pragma once
// Runs a registered command handler directly, as the endpoint would after
// decoding a frame, and returns the result bytes (with the endpoint's error
// results for a missing handler or a failing one).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "mcmd/registry.h"
#include "not_found.h"
#include "support/bytes.h"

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

// Big-endian 32-bit values, for payloads.
inline bytes be32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

}  // namespace tarv::testing
