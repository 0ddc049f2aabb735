#pragma once
// The two directions of a transfer, as the protocol's clients run them.
// They fail with the protocol's own errors (kvnd::ferrycast::v2::client
// error and mcm_error), which the exported functions turn into
// ferrycast2::error; what the caller's input or output throws passes
// through.

#include <cstdint>
#include <string_view>

#include "common/net/address.h"
#include "ferrycast2/cancel_event.h"
#include "ferrycast2/crypto.h"
#include "ferrycast2/io.h"
#include "ferrycast2/progress.h"

namespace ferrycast2::detail {

// What every transfer is given. cancel and crypto may be null.
struct transfer_request {
  net::ipv4 peer;
  std::uint32_t rate = 0;  // kbit/s
  std::string_view name;
  progress& observer;
  cancel_event* cancel = nullptr;
  ICrypto* crypto = nullptr;
};

// Sends every packet of source, paced by the rate, then repairs what the
// peer lists as missing until it lists nothing.
void run_put(const transfer_request& request, input& source);

// Receives the file into target and answers the peer's polls until nothing
// is missing.
void run_get(const transfer_request& request, output& target);

}  // namespace ferrycast2::detail
