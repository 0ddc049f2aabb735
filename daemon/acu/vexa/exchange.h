#pragma once
// One VEXA request and its reply.

#include <cstdint>
#include <span>

#include "daemon/acu/vexa/messages.h"
#include "daemon/acu/vexa/transport.h"

namespace kvnd::acu::vexa {

// A receive that times out ends the request once this many attempts before
// it have failed.
constexpr int failures_before_timeout = 3;
// A controller that keeps sending replies that do not answer the request
// (too short, not marked as a reply, another sequence) would otherwise keep
// the exchange going for ever.
constexpr int max_attempts = 8;

// Drops what waits, then sends the request (type, sequence, payload) again
// after every failed attempt until a reply with its sequence comes, and
// returns that reply's payload. Fails with kvnd::acu::timeout,
// kvnd::acu::exception (code 8) after max_attempts unmatched replies,
// vexa::exception for a non-zero reply status, or io::overflow for a
// payload that does not fit.
bytes exchange(transport& link, std::uint8_t type, std::uint8_t sequence, std::span<const std::uint8_t> payload);

}  // namespace kvnd::acu::vexa
