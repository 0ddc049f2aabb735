#include "daemon/acu/channels/line_config.h"

#include <stdexcept>

namespace kvnd::acu {

namespace {

constexpr std::string_view blanks = " \t";

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

line_config split_line_config(std::string_view text) {
  // Blanks before the type are not the separator.
  const std::size_t start = text.find_first_not_of(blanks);
  const std::size_t space = start == std::string_view::npos ? start : text.find(' ', start);
  if (space == std::string_view::npos) {
    throw std::runtime_error(
        "An ACU config string must have at a minimum, a channel type followed by a channel configuration");
  }
  line_config config;
  config.channel_type = trimmed(text.substr(0, space));
  const std::string_view rest = text.substr(space + 1);
  const std::size_t bar = rest.find('|');
  config.channel_config = trimmed(rest.substr(0, bar));
  if (bar != std::string_view::npos) config.options = trimmed(rest.substr(bar + 1));
  return config;
}

}  // namespace kvnd::acu
