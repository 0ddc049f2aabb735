#include "daemon/ferrycast/session.h"

#include <stdexcept>

#include "common/ferrycast/v2/wire.h"

namespace kvnd::ferrycast {

// The most a data packet can carry in the largest datagram, after the head
// and the packet number.
static_assert(manager::largest_packet == v2::max_datagram - v2::head_size - 4);

void manager::base::lay_out(std::uint32_t size) {
  // A packet size whose data packets cannot fit a datagram would never
  // complete a transfer, and tiny ones would only multiply the flags the
  // transfer needs; both are refused like a zero one.
  if (opened_.packet_size < smallest_packet || opened_.packet_size > largest_packet) {
    throw std::runtime_error("Invalid packet size!");
  }
  if (size == 0 || size > largest_item) throw std::runtime_error("Invalid file size!");
  geometry_ = packet_geometry(size, opened_.packet_size);
  flags_ = packet_flags(geometry_.count());
}

}  // namespace kvnd::ferrycast
