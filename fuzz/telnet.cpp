// The telnet stream a client sends: the command filter takes the commands
// out and leaves the terminal's bytes. The client's bytes may arrive cut
// anywhere, so the input is filtered whole and again in pieces (the first
// byte chooses where the cuts fall); both ways must give the same terminal
// bytes and the same commands, and never more bytes than came in.

#include <cstdint>
#include <tuple>
#include <vector>

#include "fuzz/support/input.h"
#include "telnetd/command_filter.h"

namespace {

struct recorded final : telnet::command_filter::events {
  std::vector<std::tuple<int, std::uint8_t, std::vector<std::uint8_t>>> seen;
  void command(std::uint8_t verb, std::uint8_t option) override {
    seen.emplace_back(verb, option, std::vector<std::uint8_t>{});
  }
  void subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    if (payload.size() > telnet::command_filter::payload_capacity) __builtin_trap();
    seen.emplace_back(-1, option, std::vector<std::uint8_t>(payload.begin(), payload.end()));
  }
};

std::vector<std::uint8_t> filtered(fuzz::bytes_view input, std::size_t piece, recorded& events) {
  telnet::command_filter filter(events);
  std::vector<std::uint8_t> terminal;
  while (!input.empty()) {
    std::vector<std::uint8_t> chunk(input.begin(),
                                    input.begin() + static_cast<std::ptrdiff_t>(std::min(piece, input.size())));
    input = input.subspan(chunk.size());
    const std::size_t kept = filter.remove_commands(chunk);
    if (kept > chunk.size()) __builtin_trap();
    terminal.insert(terminal.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  return terminal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::bytes_view input(data, size);
  const std::size_t piece = fuzz::take_byte(input) % 7 + 1;
  recorded whole_events;
  recorded piece_events;
  const auto whole = filtered(input, input.size() + 1, whole_events);
  const auto pieces = filtered(input, piece, piece_events);
  if (whole != pieces || whole_events.seen != piece_events.seen) __builtin_trap();
  return 0;
}
