// Request datagrams of the command protocol as the unit's command port
// takes them, from a client on its LAN at 10.1.1.9: version, frame type,
// address block or multi entries, command lists, and every command run by
// the handler the daemon registered for it, in a whole unit
// (support/unit_tree.h) built afresh for each input. What the commands queue (restarts of the
// interfaces, handoffs, saves, resets) runs after each datagram, before the
// next one comes.
//
// Input: datagrams, each a 16-bit big-endian length and its bytes, so that
// joined seeds are a conversation (set a group, then an address, then
// save). The seeds hold one valid frame per registered code
// (mcmd_request_corpus.cpp makes them) and frames of every type.

#include <cstdint>

#include "daemon/mcmd/frame.h"
#include "fuzz/support/input.h"
#include "fuzz/support/unit_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::unit unit;
  fuzz::bytes_view input(data, size);
  while (!input.empty() && !unit.ended()) {
    const auto reply = unit.command(fuzz::take_part(input));
    if (reply && reply->size() > kvnd::multicommand::datagram_size) __builtin_trap();
  }
  return 0;
}
