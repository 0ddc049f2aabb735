#pragma once
// A batch's progress on the terminal: a line per unit as its job ends
// (standard output), and on a terminal one line kept at the bottom with a
// bar and the count of units per state (standard error), redrawn at most
// ten times a second. Safe from the jobs' threads.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "fleet/batch/batch_runner.h"

namespace fleet::cli {

class batch_progress {
 public:
  // units: how many jobs the batch has; quiet: no per-unit lines (--json).
  batch_progress(std::string label, std::size_t units, bool quiet);
  ~batch_progress();
  batch_progress(const batch_progress&) = delete;
  batch_progress& operator=(const batch_progress&) = delete;

  void seen(const job_event& event);
  job_observer observer() {
    return [this](const job_event& e) { seen(e); };
  }

 private:
  void draw(bool force);
  void clear_line();

  std::mutex lock_;
  std::string label_;
  std::size_t units_;
  bool quiet_;
  bool terminal_;
  std::map<std::int64_t, unit_job_state> state_;  // by unit
  std::map<std::int64_t, std::pair<std::uint64_t, std::uint64_t>> transfer_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace fleet::cli
