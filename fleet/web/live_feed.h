#pragma once
// What the web pages are told as it happens: a thread reads the store every
// `interval` (the collector writes into it every quarter of a second) and
// makes messages of what changed since the last read: the rows of units
// that changed, the counts per state, alarms newly raised, the jobs of open
// batches. Pages wait for the messages after the last one they had
// (server-sent events); a page that fell too far behind is told to load
// everything again.
//
// The feed also keeps the newest rows of every unit, so that a page's first
// load costs no read of the store.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fleet/batch/batch_runner.h"
#include "fleet/store/store.h"

namespace fleet::web {

struct feed_message {
  std::uint64_t sequence = 0;
  std::string event;  // "units", "alarms", "batch", "job"
  std::string data;   // JSON
};

class live_feed {
 public:
  live_feed(std::string store_location, std::chrono::milliseconds interval);
  live_feed(const live_feed&) = delete;
  live_feed& operator=(const live_feed&) = delete;
  ~live_feed();

  // Reads the store once (the first snapshot), then starts the thread.
  void start();
  void stop();
  bool stopped() const { return stopping_; }

  // {sequence, now, columns, rows, counts}: every unit as the feed last read
  // it; the sequence is the last message the rows include.
  std::string snapshot();

  // The messages after `after`, waiting up to `wait` for one. `behind` is
  // set when some of them are gone (the page must load everything again).
  std::vector<feed_message> after(std::uint64_t after, std::chrono::milliseconds wait, bool& behind);

  // Progress of a job that this process runs (from the batch runner's
  // observer): safe from any thread; told at most every quarter of a second
  // per job, and at once when its state changes.
  void job_progress(const job_event& e);

 private:
  void run();
  void read_store(bool first);
  void publish(const std::string& event, const nlohmann::json& data);

  std::string location_;
  std::chrono::milliseconds interval_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<feed_message> messages_;
  std::uint64_t sequence_ = 0;
  std::map<std::string, nlohmann::json> rows_;  // by unit name
  std::map<std::string, std::string> row_text_;
  nlohmann::json counts_;
  std::int64_t now_ = 0;

  // Only the feed's thread touches these (and start() before it).
  std::unique_ptr<store> store_;
  std::set<std::int64_t> alarms_seen_;                // open at the last read
  std::map<std::int64_t, std::string> batches_seen_;  // batch id -> its jobs as last told

  struct job_key {
    std::int64_t batch, unit;
    friend auto operator<=>(const job_key&, const job_key&) = default;
  };
  struct job_told {
    std::chrono::steady_clock::time_point when;
    unit_job_state state;
  };
  std::map<job_key, job_told> jobs_told_;
};

}  // namespace fleet::web
