#pragma once
// Runs the units' jobs of batches, at most the batch's `parallel` at once,
// each on a thread with a store connection of its own, and keeps every
// job's state in the store: queued, sending, done, failed with its reason. A
// unit that does not answer is tried again after the retry delay, and after
// its last attempt it waits, queued, until it answers the collector again:
// the service (run_due) then sends it its part.
//
// A job is claimed in the store before it runs, so that the command line
// and the service never run the same job twice.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "fleet/batch/batch_options.h"
#include "fleet/collector/schedule.h"
#include "fleet/store/records.h"

namespace fleet {

struct job_event {
  std::int64_t batch_id = 0;
  std::int64_t unit_id = 0;
  std::string unit_name;
  unit_job_state state = unit_job_state::queued;
  std::string reason;
  std::uint64_t done = 0, total = 0;  // of the transfer under way
};

// Called on the jobs' threads: must be safe from any thread.
using job_observer = std::function<void(const job_event&)>;

class batch_runner {
 public:
  batch_runner(std::string store_location, collector::poll_timing timing, job_observer observer = {});

  // The batch's jobs that may run now, and their retries as they come
  // due, until every job is done, failed, or waits for its unit; or until
  // `stop` is set. Holds the batch against the service meanwhile (a
  // heartbeat every owner_heartbeat_s) and hands it over at the end.
  void run_batch(std::int64_t batch_id, const std::atomic<bool>& stop);

  // Once through the due jobs of every unfinished batch: those with
  // attempts left whose retry time has come, and those waiting for a unit
  // that answered a poll since their last attempt.
  void run_due(const std::atomic<bool>& stop);

 private:
  void run_jobs(const std::vector<unit_job>& jobs, std::size_t parallel, const std::atomic<bool>& stop);
  void run_one(const unit_job& job, const std::atomic<bool>& stop);

  std::string location_;
  collector::poll_timing timing_;
  job_observer observer_;
};

// How often a command line that runs a batch says so; three silent periods
// and the service takes the batch over.
constexpr std::int64_t owner_heartbeat_s = 5;

// Marks the batch finished when every job is done or failed.
void finish_if_complete(class store& s, std::int64_t batch_id);

}  // namespace fleet
