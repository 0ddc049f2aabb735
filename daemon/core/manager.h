#pragma once
// Managers: the daemon's behaviour lives in a tree of them under one root.
// All of their operations run on the main thread.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kvnd {

class parameter_set;
class parent_manager;

enum class lifecycle : std::int32_t {
  unloaded = 0,
  loading = 1,
  loaded = 2,
  starting = 3,
  running = 4,
  reloading = 5,
  saving = 6,
  stopping = 7,
  unloading = 8,
};

// What load and reload read: the parameter set, and whether the manager is
// loaded for the first time (true) or a new configuration is applied to a
// running manager (false).
struct config_arg {
  const parameter_set& params;
  bool initial;
};

class manager {
 public:
  manager() = default;
  manager(const manager&) = delete;
  manager& operator=(const manager&) = delete;
  virtual ~manager() = default;

  // The public operations call the hooks; parent_manager also walks its
  // children. Callers change the lifecycle state around them.
  virtual void load(const config_arg& arg) { on_load(arg); }
  // Reads and checks every parameter that a reload with arg would take,
  // changing nothing: a configuration that fails here is refused whole,
  // before any manager has taken a value from it.
  virtual void check(const config_arg& arg) const { on_check(arg); }
  virtual void start() { on_start(); }
  virtual void reload(const config_arg& arg) { on_reload(arg); }
  virtual void save(parameter_set& into) { on_save(into); }
  virtual void stop() { on_stop(); }
  virtual void unload() { on_unload(); }

  lifecycle state() const { return state_; }
  void set_state(lifecycle state) { state_ = state; }
  parent_manager* parent() const { return parent_; }

 protected:
  virtual void on_load(const config_arg&) {}
  virtual void on_check(const config_arg&) const {}
  virtual void on_start() {}
  virtual void on_reload(const config_arg& arg) { on_load(arg); }
  virtual void on_save(parameter_set&) {}
  virtual void on_stop() {}
  virtual void on_unload() {}

 private:
  friend class parent_manager;
  lifecycle state_ = lifecycle::unloaded;
  parent_manager* parent_ = nullptr;
};

// Runs op with m in state `during`, then leaves it in `after`. When op fails,
// m gets back the state it had before and the failure is passed on.
template <class Op>
void transition(manager& m, lifecycle during, lifecycle after, Op&& op) {
  const lifecycle before = m.state();
  m.set_state(during);
  try {
    std::forward<Op>(op)();
  } catch (...) {
    m.set_state(before);
    throw;
  }
  m.set_state(after);
}

// A manager with children. Its public operations run its own hook first and
// then the operation on each child in the order the children were added.
class parent_manager : public manager {
 public:
  void load(const config_arg& arg) override;
  void check(const config_arg& arg) const override;
  void start() override;
  void reload(const config_arg& arg) override;
  void save(parameter_set& into) override;
  void stop() override;
  void unload() override;

  // Creates a child, links it to this parent and appends it. A child added
  // to a running parent is brought up at once (loaded with an empty parameter
  // set and started).
  template <class Child, class... Args>
  Child& add_child(Args&&... args) {
    auto child = std::make_unique<Child>(std::forward<Args>(args)...);
    Child& added = *child;
    adopt(std::move(child));
    return added;
  }

  const std::vector<std::unique_ptr<manager>>& children() const { return children_; }

 protected:
  // Children go in reverse order of creation, before the parent's members.
  ~parent_manager() override;

 private:
  void adopt(std::unique_ptr<manager> child);

  std::vector<std::unique_ptr<manager>> children_;
};

// Sits between a concrete manager T and its base; keeps the process-wide
// pointer to the one T, set while it exists.
template <class T, class Base>
class manager_impl : public Base {
 public:
  static T* instance() { return static_cast<T*>(instance_); }

 protected:
  // Kept as the base until asked for: T is not yet built while this runs.
  manager_impl() { instance_ = this; }
  ~manager_impl() override { instance_ = nullptr; }

 private:
  static inline manager_impl* instance_ = nullptr;
};

}  // namespace kvnd
