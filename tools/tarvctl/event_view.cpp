/*
 * Decodes the unit's event list and renders each event as text or JSON, using the same names in
 * both.
 */
#include "tools/tarvctl/event_view.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "tools/tarvctl/client.h"

namespace tarvctl {

namespace {
const char* severity_name(std::uint8_t value) {
  static const char* const names[] = {"Critical", "Major", "Minor", "Warning", "Informational"};
  // The table has names for 0 to 4; a value of 5 or more must not index it.
  return value < 5 ? names[value] : "Unknown";
}

// Categories outside the known ones count as System.
const char* category_name(std::uint8_t value) {
  static const char* const names[] = {"System", "Map", "ACU", "Modem", "Config"};
  return value < 5 ? names[value] : names[0];
}

}  // namespace

std::vector<event> parse_events(io::packet::input_stream& result, bool backwards) {
  if (result.read<std::uint8_t>() != 0) throw std::runtime_error("the unit refused to read its events");
  const auto count = result.read<std::uint32_t>();
  // The total stands between the count and the first record only in a backwards read; left unread,
  // its bytes would be taken as the first event's time.
  if (backwards) result.read<std::uint32_t>();  // the log's total
  std::vector<event> events;
  for (std::uint32_t i = 0; i < count; ++i) {
    event e;
    e.time = result.read<std::uint32_t>();
    e.severity = result.read<std::uint8_t>();
    e.category = result.read<std::uint8_t>();
    e.text = result.read_text();
    events.push_back(std::move(e));
  }
  return events;
}

std::string format(const event& e) {
  return utc(e.time) + "  " + severity_name(e.severity) + "  " + category_name(e.category) + "  " + e.text;
}

std::string format_json(const event& e) {
  // time stays a number beside its readable form; the texts go through json_string, which also
  // adds their quotes.
  return std::string("{\"time\":") + std::to_string(e.time) + ",\"utc\":" + json_string(utc(e.time)) +
         ",\"severity\":" + json_string(severity_name(e.severity)) +
         ",\"category\":" + json_string(category_name(e.category)) + ",\"text\":" + json_string(e.text) + "}";
}

}  // namespace tarvctl
