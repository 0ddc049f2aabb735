/*
 * Cuts the received byte stream into replies at their terminator, keeping whatever follows a reply
 * at the front for the next call.
 */
#include "daemon/acu/channels/reply_buffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kvnd::acu {

std::optional<std::string> reply_buffer::take_through(char terminator, std::size_t size) {
  const char* begin = bytes_.data();
  const char* found = std::find(begin, begin + fill_, terminator);
  if (found != begin + fill_) {
    const auto through = static_cast<std::size_t>(found - begin) + 1;
    // With size 5, a 9-byte reply yields its first 4 bytes; the rest of that reply is dropped.
    std::string reply(begin, std::min(through, size - 1));
    std::memmove(bytes_.data(), begin + through, fill_ - through);
    fill_ -= through;
    return reply;
  }
  if (fill_ >= bytes_.size()) {
    fill_ = 0;
    throw std::runtime_error("overflow");
  }
  return std::nullopt;
}

}  // namespace kvnd::acu
