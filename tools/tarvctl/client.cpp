#include "tools/tarvctl/client.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "common/mcmd/transaction.h"

namespace tarvctl {

namespace {
constexpr std::uint8_t unsupported = 0x80;
constexpr std::uint8_t failed = 0x81;
}  // namespace

std::vector<std::uint8_t> client::call(std::uint16_t code, const std::vector<std::uint8_t>& payload) const {
  using kvnd::multicommand::transaction;
  const std::chrono::milliseconds wait(3000);
  std::optional<transaction> t;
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
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_bool(std::vector<std::uint8_t>& out, bool value) { out.push_back(value ? 1 : 0); }

io::packet::input_stream after_status(const std::vector<std::uint8_t>& result) {
  if (result.empty()) throw std::runtime_error("bad multi-command response");
  const auto status = static_cast<std::int8_t>(result[0]);
  if (status >= 0) return io::packet::input_stream(result.data() + 1, result.size() - 1);
  if (result.size() > 1) throw std::runtime_error(std::string(result.begin() + 1, result.end()));
  if (result[0] == unsupported) throw std::runtime_error("multi-command not implemented");
  if (result[0] == failed) throw std::runtime_error("unspecified multi-command error");
  throw std::runtime_error("multi-command error " + std::to_string(status));
}

void expect_empty(const std::vector<std::uint8_t>& result) {
  if (!result.empty()) after_status(result);
}

}  // namespace tarvctl
