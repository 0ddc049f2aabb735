#include "common/ferrycast/v2/refusal.h"

#include <string>

namespace kvnd::ferrycast::v2::client {

mcm_error refusal(std::span<const std::uint8_t> result) {
  const std::uint8_t status = result[0];
  std::span<const std::uint8_t> text = result.subspan(1);
  if (text.size() >= 4) {
    const std::uint32_t length =
        std::uint32_t{text[0]} << 24 | std::uint32_t{text[1]} << 16 | std::uint32_t{text[2]} << 8 | text[3];
    if (length <= text.size() - 4) text = text.subspan(4, length);
  }
  return mcm_error(status, std::string(text.begin(), text.end()));
}

}  // namespace kvnd::ferrycast::v2::client
