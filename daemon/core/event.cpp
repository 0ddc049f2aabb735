/*
 * Hands each event to the installed sink, or prints it to standard error when none is installed.
 */
#include "daemon/core/event.h"

#include <atomic>
#include <cstdio>

namespace kvnd {

namespace {
std::atomic<event_sink*> current_sink{nullptr};

const char* severity_name(severity level) {
  static const char* const names[] = {"Critical", "Major", "Minor", "Warning", "Informational"};
  const auto index = static_cast<unsigned>(level);
  return index < std::size(names) ? names[index] : "?";
}
}  // namespace

void log_event(severity level, category kind, std::string_view text) {
  // Loaded once, so the test and the call use the same sink even if another thread swaps it
  // meanwhile.
  if (event_sink* sink = current_sink.load()) {
    sink->write(level, kind, text);
    return;
  }
  // The text need not end in a zero byte, hence the explicit length.
  std::fprintf(stderr, "tarvd: %s: %.*s\n", severity_name(level), static_cast<int>(text.size()), text.data());
}

event_sink* set_event_sink(event_sink* sink) { return current_sink.exchange(sink); }

}  // namespace kvnd
