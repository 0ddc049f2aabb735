#include "daemon/core/serial_tasks.h"

#include "daemon/core/work.h"
#include "daemon/core/work_queue.h"

namespace kvnd {

void serial_tasks::add(task<> job) {
  waiting_.push_back(std::move(job));
  if (!running_) start_next();
}

void serial_tasks::clear() {
  live_ = std::make_shared<serial_tasks*>(this);
  waiting_.clear();
  running_ = {};
}

void serial_tasks::start_next() {
  if (waiting_.empty()) return;
  running_ = std::move(waiting_.front());
  waiting_.pop_front();
  running_.start([this](std::exception_ptr failure) { ended(failure); });
}

void serial_tasks::ended(std::exception_ptr failure) {
  // Called from inside the task's last step: the task is destroyed and the
  // next one started by a work item of its own, after that step.
  main_queue().post(make_one_use([live = std::weak_ptr<serial_tasks*>(live_), failure] {
    const auto self = live.lock();
    if (!self) return;
    serial_tasks& tasks = **self;
    tasks.running_ = {};
    if (failure) std::rethrow_exception(failure);
    tasks.start_next();
  }));
}

}  // namespace kvnd
