#pragma once
// One unit's part of a batch, run on the calling thread: a push of a
// configuration (version check, view check, the plan, the upload through the
// editor's transfer layer) or a fetch of its logs into CSV files. Each tells
// how it ended; the runner (batch_runner.h) keeps the job's state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ferrycast2/cancel_event.h"
#include "fleet/batch/batch_options.h"
#include "fleet/batch/configuration_set.h"
#include "fleet/collector/schedule.h"
#include "fleet/store/store.h"

namespace fleet {

enum class job_end {
  done,
  failed,       // the unit refused, or cannot take it: not tried again
  unreachable,  // no answer: tried again, then when the unit is back
};

struct job_outcome {
  job_end end = job_end::done;
  std::string reason;
  std::vector<std::string> sent;  // push: the items sent
  std::int64_t bytes = 0;
};

// Progress of a transfer in its own units (bytes or packets), done of total.
using progress_report = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct job_context {
  store& storage;
  const batch_record& batch;
  const unit_entry& unit;
  const batch_options& options;
  const collector::poll_timing& timing;
  progress_report progress;
  ferrycast2::cancel_event* cancel = nullptr;
  const std::atomic<bool>* stopping = nullptr;
};

job_outcome push_to_unit(const job_context& job, const configuration_set& target);
// Into DIR/<unit name>/events.csv and track.csv, as tarvcfg events and
// track write them.
job_outcome fetch_from_unit(const job_context& job, const std::string& directory);

// The unit's configuration protocol version (200, else 24), as the editor
// asks it; nothing when the unit does not answer.
std::optional<std::int32_t> unit_version(net::ipv4 unit, protocol::retry_policy policy);

}  // namespace fleet
