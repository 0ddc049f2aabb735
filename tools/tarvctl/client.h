#pragma once
// One command to the unit and its result, as tarvctl uses them.

#include <cstdint>
#include <string>
#include <vector>

#include "common/io/input_stream.h"
#include "common/mcmd/reply_status.h"
#include "common/net/address.h"
#include "common/trace/decision_record.h"

namespace tarvctl {

class client {
 public:
  explicit client(net::ipv4 host) : host_(host) {}

  // The result bytes of one command (codes above 0xFF in a frame of version
  // 1); fails with the transaction's time-out text.
  std::vector<std::uint8_t> call(std::uint16_t code, const std::vector<std::uint8_t>& payload = {}) const;

 private:
  net::ipv4 host_;
};

// Payload building.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value);
void put_bool(std::vector<std::uint8_t>& out, bool value);

// Results read as the protocol reads them: after_status for a result that
// starts with a status byte, no_result for one that is empty on success.
using kvnd::multicommand::after_status;
using kvnd::multicommand::no_result;

// Wall-clock seconds as "2026-12-14 14:11:19 UTC".
using kvnd::trace::utc;

// A text for JSON output.
using kvnd::trace::json_string;

}  // namespace tarvctl
