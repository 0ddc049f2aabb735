#pragma once
// Tasks that must not overlap, run one at a time in the order they were
// added: each starts when the one before it has ended. Between the waits of
// the running task the main queue runs other work. A failure that escapes a
// task leaves a work item of the main queue (and so ends the daemon, as any
// failure that escapes a work item does). Main thread only.

#include <cstddef>
#include <deque>
#include <exception>
#include <memory>

#include "daemon/core/task.h"

namespace kvnd {

class serial_tasks {
 public:
  serial_tasks() = default;
  serial_tasks(const serial_tasks&) = delete;
  serial_tasks& operator=(const serial_tasks&) = delete;
  ~serial_tasks() { clear(); }

  // Starts job at once when no task runs, else after those added before it.
  void add(task<> job);
  // Drops the tasks not yet started and the running one where it waits.
  void clear();
  // Whether a task runs or waits to.
  bool busy() const { return static_cast<bool>(running_); }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  void start_next();
  // The running task has ended: a work item of its own finishes it.
  void ended(std::exception_ptr failure);

  task<> running_;
  std::deque<task<>> waiting_;
  // Stands for this object in work items already queued: they do nothing
  // once it is gone or cleared.
  std::shared_ptr<serial_tasks*> live_ = std::make_shared<serial_tasks*>(this);
};

}  // namespace kvnd
