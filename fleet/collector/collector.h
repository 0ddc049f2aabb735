#pragma once
// The collector: polls every unit of its share of the inventory at the
// unit's interval, at most `concurrency` at once, on one thread, over one
// socket; writes what it learnt into the store, a transaction every
// `flush_interval`, and keeps the alarms with it. Several collectors share an
// inventory by share (k of n: the units whose number modulo n is k - 1).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <vector>

#include "fleet/alarms/alarm_tracker.h"
#include "fleet/collector/schedule.h"
#include "fleet/collector/unit_poll.h"
#include "fleet/protocol/command_client.h"
#include "fleet/store/store.h"

namespace fleet::collector {

struct collector_settings {
  poll_timing timing;
  std::size_t concurrency = 256;
  // How often a unit's configuration view is read, to see whether another
  // tool changed it.
  std::chrono::seconds config_check{3600};
  std::chrono::milliseconds flush_interval{250};
  // How often the inventory, the configuration state and the alarms are
  // read again from the store (units added and removed by the command
  // line, pushes, acknowledgements).
  std::chrono::seconds refresh_interval{30};
  std::uint32_t most_log_reads = 16;
  std::int64_t share = 1, shares = 1;
  // Days of history kept (0: all); pruned once an hour.
  std::int64_t retention_days = 400;
};

struct collector_counts {
  std::uint64_t polls = 0;
  std::uint64_t answered = 0;
  std::uint64_t missed = 0;
  std::uint64_t events = 0;
  std::uint64_t positions = 0;
  std::uint64_t alarms_raised = 0;
  std::uint64_t alarms_cleared = 0;
  std::size_t most_at_once = 0;  // polls open at the same time
  // Polls started more than a second after they were due, and the latest.
  std::uint64_t late = 0;
  std::chrono::milliseconds most_late{0};
};

class collector {
 public:
  collector(store& s, collector_settings settings);
  collector(const collector&) = delete;
  collector& operator=(const collector&) = delete;
  ~collector();

  // Polls until stop(); with `once`, until every unit of the share was
  // polled once.
  void run(bool once = false);
  // Safe from any thread and from a signal handler.
  void stop();

  // Another descriptor the loop watches (the registration listener's).
  void watch(int fd, std::function<void()> on_readable);
  // Called on the loop's thread about once a second.
  void every_second(std::function<void()> tick);

  protocol::command_client& client() { return client_; }
  store& storage() { return store_; }
  // A unit was heard from outside the polls (a registration or status
  // message): its state notes it.
  void heard(const std::string& address, std::int64_t when, std::optional<std::uint32_t> area);
  // Whether the unit at the address is in this collector's share.
  bool knows(const std::string& address) const;
  const protocol::retry_policy& policy_for_unit(const std::string& address) const;

  const collector_counts& counts() const { return counts_; }

 private:
  struct unit_slot {
    unit_entry unit;
    unit_state state;
    poll_memory memory;
    bool polling = false;
    std::chrono::steady_clock::time_point due;
    std::int64_t next_config_check = 0;
  };
  struct due_entry {
    std::chrono::steady_clock::time_point when;
    std::int64_t unit_id;
    bool operator>(const due_entry& other) const { return when > other.when; }
  };
  struct finished_poll {
    std::int64_t unit_id;
    poll_result result;
    std::int64_t when;
  };

  void refresh();
  bool in_share(std::int64_t unit_id) const;
  void schedule(unit_slot& slot, std::chrono::steady_clock::time_point when);
  void start_due(std::chrono::steady_clock::time_point now);
  void start_one(unit_slot& slot, std::chrono::steady_clock::time_point due);
  void finished(std::int64_t unit_id, poll_result result);
  void apply(unit_slot& slot, const finished_poll& done);
  void flush();
  void check_config(unit_slot& slot, const std::string& seen, std::int64_t when);
  void prune();
  int wait_ms(std::chrono::steady_clock::time_point now) const;

  store& store_;
  collector_settings settings_;
  protocol::command_client client_;
  alarms::alarm_tracker alarms_;
  std::map<std::int64_t, unit_slot> units_;
  std::priority_queue<due_entry, std::vector<due_entry>, std::greater<>> due_;
  std::vector<finished_poll> finished_;
  std::set<std::int64_t> heard_;  // units heard outside a poll, to be saved
  std::map<std::string, std::string> group_configs_;
  std::map<std::int64_t, std::string> unit_configs_;
  std::size_t polling_ = 0;
  std::size_t polled_once_ = 0;
  std::vector<std::pair<int, std::function<void()>>> watched_;
  std::vector<std::function<void()>> ticks_;
  int stop_event_ = -1;
  std::atomic<bool> stopping_{false};
  std::chrono::steady_clock::time_point next_flush_, next_refresh_, next_tick_, next_prune_;
  collector_counts counts_;
};

}  // namespace fleet::collector
