#pragma once
// Work items: the unit of everything the daemon does on its main thread.
//
// Ownership: an item that is a member of its owner (static_work_0p,
// instance_work_0p) can be queued again and again and is never deleted by the
// queue; an item allocated for one use (one_use_call and other one-use kinds)
// deletes itself in release(), after it has run.

#include <type_traits>
#include <utility>

namespace kvnd {

class work {
 public:
  virtual ~work() = default;
  // Called after run(); the base deletes the item.
  virtual void release() { delete this; }
  virtual void run() = 0;
};

// Base of items that belong to an owner and are queued repeatedly.
class reusable_work : public work {
 public:
  void release() override {}
};

// Calls a free function; a static object.
template <void (*Fn)()>
class static_work_0p final : public reusable_work {
 public:
  void run() override { Fn(); }
};

// Calls a member function of the object that holds the item.
template <class Owner, void (Owner::*Fn)()>
class instance_work_0p final : public reusable_work {
 public:
  explicit instance_work_0p(Owner& owner) : owner_(owner) {}
  void run() override { (owner_.*Fn)(); }

 private:
  Owner& owner_;
};

// Calls a stored callable once, then deletes itself.
template <class Fn>
class one_use_call final : public work {
 public:
  explicit one_use_call(Fn fn) : fn_(std::move(fn)) {}
  void run() override { fn_(); }

 private:
  Fn fn_;
};

// Allocates a one-use item over fn; whoever queues it hands it over.
template <class Fn>
work& make_one_use(Fn&& fn) {
  return *new one_use_call<std::decay_t<Fn>>(std::forward<Fn>(fn));
}

}  // namespace kvnd
