#pragma once
// The error codes with which a socket call says only "not now": it would
// block, a signal interrupted it, or it is still in progress (the code the
// unit's protocols have always counted as harmless on sends and receives).
// Nothing is lost that the next readiness does not bring; every other code
// is a failure.

#include <cerrno>

namespace net {

constexpr bool would_block(int code) noexcept {
  return code == EAGAIN || code == EWOULDBLOCK || code == EINTR || code == EINPROGRESS;
}

}  // namespace net
