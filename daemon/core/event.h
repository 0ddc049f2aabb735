#pragma once
// Events: what the daemon tells the operator through the event log.
// log_event may be called from any thread.

#include <cstdint>
#include <string_view>

namespace kvnd {

enum class severity : std::uint8_t { critical = 0, major = 1, minor = 2, warning = 3, informational = 4 };
enum class category : std::uint8_t { system = 0, map = 1, acu = 2, modem = 3, config = 4 };

// Where events go. The event log installs itself while it exists; without
// one, events are written to standard error.
class event_sink {
 public:
  virtual ~event_sink() = default;
  virtual void write(severity level, category kind, std::string_view text) = 0;
};

void log_event(severity level, category kind, std::string_view text);

// Installs sink (nullptr: back to standard error). Returns the previous one.
event_sink* set_event_sink(event_sink* sink);

}  // namespace kvnd
