/*
 * Runs each command as a transaction of its own and returns the raw result bytes, empty when there
 * is no result.
 */
#include "tools/tarvctl/client.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "common/mcmd/transaction.h"

namespace tarvctl {

std::vector<std::uint8_t> client::call(std::uint16_t code, const std::vector<std::uint8_t>& payload) const {
  using kvnd::multicommand::transaction;
  const std::chrono::milliseconds wait(3000);
  std::optional<transaction> t;
  // 0xFF still goes out as a one-byte code; 0x100 is the first wide one.
  if (code > 0xFF) {
    t.emplace(host_, 1, wait, transaction::wide_code{code});
  } else {
    t.emplace(host_, 1, wait, static_cast<std::uint8_t>(code));
  }
  t->payload().write_bytes(payload.data(), payload.size());
  t->send();
  if (!t->has_result()) return {};
  const auto rest = t->result().rest();
  return std::vector<std::uint8_t>(rest.begin(), rest.end());
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Most significant byte first: 0x0102 is appended as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_bool(std::vector<std::uint8_t>& out, bool value) { out.push_back(value ? 1 : 0); }

}  // namespace tarvctl
