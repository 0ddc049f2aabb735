#pragma once
// The editor's requests to the unit's command port: one frame, one attempt,
// 5000 ms for the reply; without it the request fails with "A timeout
// occured processing your request!".

#include <chrono>
#include <cstdint>

#include "common/mcmd/transaction.h"
#include "common/net/address.h"

namespace editor {

constexpr unsigned command_attempts = 1;
constexpr std::chrono::milliseconds command_wait{5000};

// A request whose first command is code; add payloads and further commands,
// then send().
inline kvnd::multicommand::transaction command_request(net::ipv4 unit, bool mark_type_of_service, std::uint8_t code) {
  return kvnd::multicommand::transaction(unit, command_attempts, command_wait, code, mark_type_of_service);
}

// The unit's configuration protocol version: 200 is asked first, 24 for
// units that do not know 200. Fails with "<address> is not a TARV device."
// when neither answers as a unit does.
std::int32_t query_unit_version(net::ipv4 unit, bool mark_type_of_service);

// Units below this version cannot take a configuration upload.
constexpr std::int32_t current_unit_version = 2;

}  // namespace editor
