#include "daemon/mcmd/registry.h"

#include "common/not_found.h"
#include "daemon/core/main_thread.h"

namespace kvnd::multicommand {

void registry::add(std::uint16_t code, handler_function fn, void* context) {
  std::lock_guard lock(mutex_);
  handlers_[code] = handler{fn, context};
}

void registry::remove(std::uint16_t code, void* context) {
  std::lock_guard lock(mutex_);
  const auto found = handlers_.find(code);
  // The context must match, so an owner whose code was taken over cannot remove its successor.
  if (found != handlers_.end() && found->second.context == context) handlers_.erase(found);
}

bool registry::contains(std::uint16_t code) const {
  std::lock_guard lock(mutex_);
  return handlers_.count(code) != 0;
}

void registry::dispatch(request& rq, response& rs) const {
  assert_in_main_thread();
  handler target;
  {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(rq.code);
    if (found == handlers_.end()) throw not_found("multicommand handler", rq.code);
    target = found->second;
  }
  target.fn(target.context, rq, rs);
}

registry& handlers() {
  // Never destroyed, so static objects can still unregister at exit.
  static registry& instance = *new registry;
  return instance;
}

}  // namespace kvnd::multicommand
