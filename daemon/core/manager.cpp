#include "daemon/core/manager.h"

#include <stdexcept>

#include "common/param/parameter_set.h"

namespace kvnd {

namespace {
// A failed load leaves the child unloaded; a failed start leaves it loaded, because the first
// transition has already completed.
void bring_up(manager& child, const parameter_set& params) {
  transition(child, lifecycle::loading, lifecycle::loaded, [&] { child.load({params, true}); });
  transition(child, lifecycle::starting, lifecycle::running, [&] { child.start(); });
}
}  // namespace

// Pops from the back because std::vector does not promise an order when it destroys its elements
// itself.
parent_manager::~parent_manager() {
  while (!children_.empty()) children_.pop_back();
}

void parent_manager::adopt(std::unique_ptr<manager> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  if (state() == lifecycle::running) {
    const parameter_set empty;
    bring_up(*children_.back(), empty);
  }
}

void parent_manager::load(const config_arg& arg) {
  on_load(arg);
  for (auto& child : children_) {
    transition(*child, lifecycle::loading, lifecycle::loaded, [&] { child->load(arg); });
  }
}

void parent_manager::check(const config_arg& arg) const {
  on_check(arg);
  for (const auto& child : children_) child->check(arg);
}

void parent_manager::start() {
  on_start();
  for (std::size_t i = 0; i < children_.size(); ++i) {
    manager& child = *children_[i];
    try {
      transition(child, lifecycle::starting, lifecycle::running, [&] { child.start(); });
    } catch (...) {
      // Undo the start of the siblings that came up before this one.
      while (i-- > 0) {
        // If child 2 fails, i runs through 1 and 0 here; the failed child is left out, as
        // transition has already restored its state.
        manager& started = *children_[i];
        transition(started, lifecycle::stopping, lifecycle::loaded, [&] { started.stop(); });
      }
      throw;
    }
  }
}

void parent_manager::reload(const config_arg& arg) {
  on_reload(arg);
  for (auto& child : children_) {
    // A child still unloaded gets its first load from the new parameters and is started, while a
    // running one takes them in place.
    switch (child->state()) {
      case lifecycle::unloaded:
        bring_up(*child, arg.params);
        break;
      case lifecycle::running:
        transition(*child, lifecycle::reloading, lifecycle::running, [&] { child->reload(arg); });
        break;
      default:
        throw std::logic_error("invalid child state");
    }
  }
}

void parent_manager::save(parameter_set& into) {
  on_save(into);
  for (auto& child : children_) {
    transition(*child, lifecycle::saving, lifecycle::running, [&] { child->save(into); });
  }
}

void parent_manager::stop() {
  on_stop();
  for (auto& child : children_) {
    transition(*child, lifecycle::stopping, lifecycle::loaded, [&] { child->stop(); });
  }
}

void parent_manager::unload() {
  on_unload();
  for (auto& child : children_) {
    transition(*child, lifecycle::unloading, lifecycle::unloaded, [&] { child->unload(); });
  }
}

}  // namespace kvnd
