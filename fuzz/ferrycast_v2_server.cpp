// The unit's file-transfer server in a whole unit (support/unit_tree.h):
// opens of puts and gets (put and get on the unit's command port,
// from 10.1.1.9), then the data channel's datagrams handed to the server as
// its receive loop hands them (data packets, Failures polls, FailuresRsp
// lists, Terminate). The transfers go where they go in the daemon: a get
// reads the item the upload manager opens, a put lands in a temporary file
// that, once every packet has arrived, is unpacked when it is a package
// and applied to the unit's items on the main queue, which runs after every
// step.
//
// Input: steps of one byte and one part each. Byte bits 0-1: 0 put open
// (the part is the command's payload), 1 get open, else a data datagram;
// bit 2: the datagram comes from another endpoint than the client's.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <span>

#include "common/ferrycast/v2/wire.h"
#include "common/mcmd/catalogue.h"
#include "daemon/ferrycast/manager.h"
#include "fuzz/support/input.h"
#include "fuzz/support/private_member.h"
#include "fuzz/support/unit_tree.h"

namespace {

using kvnd::ferrycast::manager;

struct handle_tag {
  using type = void (manager::*)(std::span<const std::uint8_t>, const net::endpoint&);
};

}  // namespace

template struct fuzz::expose<handle_tag, &manager::handle>;

namespace {

// The client's data socket as the seeds' opens name it, and someone else.
const net::endpoint client{net::ipv4(10, 1, 1, 9), 5000};
const net::endpoint stranger{net::ipv4(10, 1, 1, 66), 5000};

void open(fuzz::unit& unit, std::uint16_t code, fuzz::bytes_view argument) {
  std::vector<std::uint8_t> frame{0,
                                  0x43,
                                  1,
                                  static_cast<std::uint8_t>(code),
                                  static_cast<std::uint8_t>(argument.size() >> 8),
                                  static_cast<std::uint8_t>(argument.size())};
  frame.insert(frame.end(), argument.begin(), argument.end());
  unit.command(frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::unit unit;
  fuzz::bytes_view input(data, size);
  while (!input.empty() && !unit.ended()) {
    const std::uint8_t step = fuzz::take_byte(input);
    const fuzz::bytes_view part = fuzz::take_part(input);
    switch (step & 3) {
      case 0:
        open(unit, kvnd::multicommand::code::put, part);
        break;
      case 1:
        open(unit, kvnd::multicommand::code::get, part);
        break;
      default:
        try {
          // At most what the receive loop's buffer takes of a datagram.
          const auto datagram = part.first(std::min(part.size(), kvnd::ferrycast::v2::max_datagram));
          (*manager::instance().*fuzz::private_member<handle_tag>)(datagram, (step & 4) != 0 ? stranger : client);
        } catch (const std::exception&) {
          // Data-channel failures drop the datagram.
        }
        unit.settle_once();
        break;
    }
  }
  unit.settle();
  return 0;
}
