#pragma once
// Registers an owner's member functions as command handlers for as long as
// the handler_impl exists. Managers hold one as a member, so their codes are
// answerable from construction to destruction.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "daemon/mcmd/registry.h"

namespace kvnd::multicommand {

template <class Owner>
class handler_impl {
 public:
  using method = void (Owner::*)(request&, response&);
  struct binding {
    std::uint16_t code;
    method fn;
  };

  handler_impl(Owner& owner, std::initializer_list<binding> bindings, registry& target = handlers())
      : registry_(target) {
    slots_.reserve(bindings.size());
    for (const binding& b : bindings) slots_.push_back(slot{&owner, b.fn, b.code});
    for (slot& s : slots_) registry_.add(s.code, &call, &s);
  }
  handler_impl(const handler_impl&) = delete;
  handler_impl& operator=(const handler_impl&) = delete;
  ~handler_impl() {
    for (slot& s : slots_) registry_.remove(s.code, &s);
  }

 private:
  struct slot {
    Owner* owner;
    method fn;
    std::uint16_t code;
  };

  static void call(void* context, request& rq, response& rs) {
    auto* s = static_cast<slot*>(context);
    (s->owner->*s->fn)(rq, rs);
  }

  registry& registry_;
  std::vector<slot> slots_;
};

}  // namespace kvnd::multicommand
