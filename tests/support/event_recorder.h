/*
 * Construction makes the object the process's event sink and destruction sets the sink to null,
 * not to an earlier one, so recorders must not overlap. The mutex lets one thread record while
 * another reads.
 */
#pragma once
// Collects the events the code under test records, as
// "SEVERITY/CATEGORY TEXT", while the object lives.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/core/event.h"

namespace tarv::testing {

class event_recorder : public kvnd::event_sink {
 public:
  event_recorder() { kvnd::set_event_sink(this); }
  event_recorder(const event_recorder&) = delete;
  event_recorder& operator=(const event_recorder&) = delete;
  ~event_recorder() override { kvnd::set_event_sink(nullptr); }

  void write(kvnd::severity level, kvnd::category kind, std::string_view text) override {
    std::lock_guard lock(mutex_);
    // Both enums appear as their numbers: level 3, kind 1 and text "up" give "3/1 up".
    events_.push_back(std::to_string(static_cast<int>(level)) + "/" + std::to_string(static_cast<int>(kind)) + " " +
                      std::string(text));
  }
  // Returns a copy, so the caller can go through it while events still arrive.
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace tarv::testing
