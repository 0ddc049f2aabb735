#include "ferrycast/session.h"

#include <stdexcept>

#include "ferrycast/v2/wire.h"

namespace kvnd::ferrycast {

namespace {
// The most a data packet can carry in the largest datagram, after the head
// and the packet number.
constexpr std::size_t max_packet_size = v2::max_datagram - v2::head_size - 4;
}  // namespace

void manager::base::lay_out(std::uint32_t size) {
  // A packet size whose data packets cannot fit a datagram would never
  // complete a transfer; it is refused like a zero one.
  if (opened_.packet_size == 0 || opened_.packet_size > max_packet_size) {
    throw std::runtime_error("Invalid packet size!");
  }
  if (size == 0) throw std::runtime_error("Invalid file size!");
  geometry_ = packet_geometry(size, opened_.packet_size);
  flags_ = packet_flags(geometry_.count());
}

}  // namespace kvnd::ferrycast
