#pragma once
// The map from command codes to handlers. Thread-safe: managers register while
// the endpoint dispatches; the lock is never held while a handler runs.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "daemon/mcmd/message.h"

namespace kvnd::multicommand {

class registry {
 public:
  // Inserts or replaces the handler of code.
  void add(std::uint16_t code, handler_function fn, void* context);
  // Removes code's handler if it is the one registered with context.
  void remove(std::uint16_t code, void* context);
  bool contains(std::uint16_t code) const;

  // Runs the handler of rq.code. Fails with not_found ("multicommand
  // handler") when there is none; a handler's own failures pass through.
  void dispatch(request& rq, response& rs) const;

 private:
  struct handler {
    handler_function fn;
    void* context;
  };

  mutable std::mutex mutex_;
  std::unordered_map<std::uint16_t, handler> handlers_;
};

// The daemon's one registry.
registry& handlers();

}  // namespace kvnd::multicommand
