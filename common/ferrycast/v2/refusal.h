#pragma once
// Reading a refused open: the status byte and the text the peer sent with it.

#include <cstdint>
#include <span>

#include "common/ferrycast/v2/client_error.h"

namespace kvnd::ferrycast::v2::client {

// The result starts with a non-zero status. A peer may send its text with a
// 32-bit length before it, or bare as the command protocol's own error
// results do; a length that does not fit what came is taken as part of a
// bare text. Nothing past the end of the result is read.
mcm_error refusal(std::span<const std::uint8_t> result);

}  // namespace kvnd::ferrycast::v2::client
