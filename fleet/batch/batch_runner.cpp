#include "fleet/batch/batch_runner.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "fleet/batch/configuration_set.h"
#include "fleet/batch/unit_jobs.h"
#include "fleet/store/store.h"

namespace fleet {

namespace {

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool may_run_now(const unit_job& j, const batch_options& o, std::int64_t now) {
  return j.state == unit_job_state::queued && j.attempts < o.attempts && j.next_try <= now;
}

// Relays a cancel to a transfer under way when the runner is stopped.
class stop_relay {
 public:
  stop_relay(const std::atomic<bool>& stop, ferrycast2::cancel_event& cancel)
      : thread_([&stop, &cancel, this] {
          while (!done_) {
            if (stop) {
              cancel.signal();
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~stop_relay() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Says, every owner_heartbeat_s, that this process runs the batch; at the
// end hands it to the service.
class heartbeat {
 public:
  heartbeat(const std::string& location, std::int64_t batch_id)
      : thread_([this, location, batch_id] {
          store s(location);
          while (!done_) {
            s.set_batch_owner_seen(batch_id, wall_now());
            for (int i = 0; i < owner_heartbeat_s * 10 && !done_; ++i) {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
          }
          s.set_batch_owner_seen(batch_id, 0);
        }) {}
  ~heartbeat() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

void finish_if_complete(store& s, std::int64_t batch_id) {
  const auto jobs = s.batch_units(batch_id);
  const bool complete = std::all_of(jobs.begin(), jobs.end(), [](const unit_job& j) {
    return j.state == unit_job_state::done || j.state == unit_job_state::failed;
  });
  if (complete) s.finish_batch(batch_id, wall_now());
}

batch_runner::batch_runner(std::string store_location, collector::poll_timing timing, job_observer observer)
    : location_(std::move(store_location)), timing_(std::move(timing)), observer_(std::move(observer)) {}

void batch_runner::run_batch(std::int64_t batch_id, const std::atomic<bool>& stop) {
  store s(location_);
  const auto batch = s.batch(batch_id);
  if (!batch) throw std::runtime_error("no batch " + std::to_string(batch_id));
  const batch_options options = batch_options::from_text(batch->options);
  const heartbeat holding(location_, batch_id);
  while (!stop) {
    const std::int64_t now = wall_now();
    std::vector<unit_job> runnable;
    std::optional<std::int64_t> next_retry;
    for (const unit_job& j : s.batch_units(batch_id)) {
      if (may_run_now(j, options, now)) {
        runnable.push_back(j);
      } else if (j.state == unit_job_state::queued && j.attempts < options.attempts) {
        next_retry = std::min(next_retry.value_or(j.next_try), j.next_try);
      }
    }
    if (!runnable.empty()) {
      run_jobs(runnable, options.parallel, stop);
      continue;
    }
    if (!next_retry) break;
    while (!stop && wall_now() < *next_retry) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  finish_if_complete(s, batch_id);
}

void batch_runner::run_due(const std::atomic<bool>& stop) {
  store s(location_);
  const std::int64_t now = wall_now();
  std::map<std::int64_t, batch_options> options;
  std::map<std::int64_t, bool> held;
  std::map<std::int64_t, std::vector<unit_job>> by_batch;
  const auto states = s.states();
  for (const unit_job& j : s.due_jobs(now)) {
    if (!options.contains(j.batch_id)) {
      const auto b = s.batch(j.batch_id);
      options[j.batch_id] = batch_options::from_text(b ? b->options : "");
      held[j.batch_id] = b && b->owner_seen >= now - owner_heartbeat_s * 3;
    }
    const batch_options& o = options[j.batch_id];
    // A command line running the batch tries its units itself; the
    // service takes only those that wait for their return.
    bool due = j.attempts < o.attempts && !held[j.batch_id];
    if (!due) {
      // Waiting for its unit: due once the unit answered a poll after the
      // last attempt.
      const auto st = states.find(j.unit_id);
      due = st != states.end() && st->second.polled && *st->second.polled > j.updated;
    }
    if (due) by_batch[j.batch_id].push_back(j);
  }
  for (const auto& [batch_id, jobs] : by_batch) {
    if (stop) return;
    run_jobs(jobs, options[batch_id].parallel, stop);
    finish_if_complete(s, batch_id);
  }
}

void batch_runner::run_jobs(const std::vector<unit_job>& jobs, std::size_t parallel, const std::atomic<bool>& stop) {
  std::mutex next_lock;
  std::size_t next = 0;
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < std::min(parallel, jobs.size()); ++w) {
    workers.emplace_back([&] {
      for (;;) {
        std::size_t mine = 0;
        {
          const std::lock_guard lock(next_lock);
          if (next >= jobs.size() || stop) return;
          mine = next++;
        }
        run_one(jobs[mine], stop);
      }
    });
  }
  for (auto& w : workers) w.join();
}

void batch_runner::run_one(const unit_job& queued, const std::atomic<bool>& stop) {
  store s(location_);
  const auto batch = s.batch(queued.batch_id);
  const auto unit = s.unit_by_id(queued.unit_id);
  if (!batch || !unit) return;
  const std::int64_t started = wall_now();
  if (!s.claim_job(queued.batch_id, queued.unit_id, started)) return;  // taken by another process
  const batch_options options = batch_options::from_text(batch->options);
  const auto tell = [&](unit_job_state state, const std::string& reason, std::uint64_t done, std::uint64_t total) {
    if (observer_) observer_({queued.batch_id, queued.unit_id, unit->name, state, reason, done, total});
  };
  tell(unit_job_state::sending, "", 0, 0);

  ferrycast2::cancel_event cancel;
  job_outcome outcome;
  {
    const stop_relay relay(stop, cancel);
    const job_context job{
        s,       *batch,
        *unit,   options,
        timing_, [&](std::uint64_t done, std::uint64_t total) { tell(unit_job_state::sending, "", done, total); },
        &cancel, &stop};
    try {
      outcome = batch->kind == batch_kind::push
                    ? push_to_unit(job, configuration_of(s.batch_files(batch->id), batch->config_view))
                    : fetch_from_unit(job, batch->document);
    } catch (const std::exception& failure) {
      outcome = {job_end::failed, failure.what(), {}, 0};
    }
  }

  unit_job job = queued;
  job.updated = wall_now();
  job.sent = outcome.sent;
  job.bytes = outcome.bytes;
  job.reason = outcome.reason;
  switch (outcome.end) {
    case job_end::done:
      job.state = unit_job_state::done;
      break;
    case job_end::failed:
      job.state = unit_job_state::failed;
      ++job.attempts;
      break;
    case job_end::unreachable:
      job.state = unit_job_state::queued;
      if (stop) break;  // stopped, not an attempt of the unit's
      ++job.attempts;
      if (job.attempts < options.attempts) {
        job.next_try = job.updated + options.retry_delay_s;
        job.reason = outcome.reason + " (attempt " + std::to_string(job.attempts) + " of " +
                     std::to_string(options.attempts) + "); tried again in " + std::to_string(options.retry_delay_s) +
                     " s";
      } else {
        job.next_try = 0;
        job.reason = outcome.reason + ": waits for the unit to answer again";
      }
      break;
  }
  s.update_job(job);
  tell(job.state, job.reason, 0, 0);
}

}  // namespace fleet
