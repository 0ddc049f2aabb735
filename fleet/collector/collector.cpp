/*
 * Polls a share of the fleet's units from a single loop and writes what they answer to the store.
 * Due times wait in a queue; start_due takes them while concurrency allows, and each poll ends in
 * finished, which updates the unit's state in memory, sets its next due time and queues the
 * result. flush later writes the queued results in one transaction and works out alarms from them.
 * refresh picks up changes other processes made in the store, and run flushes before it so that
 * unsaved results are written first.
 */
#include "fleet/collector/collector.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iostream>

#include "common/posix/error.h"
#include "fleet/config/digest.h"

namespace fleet::collector {

namespace {

using steady = std::chrono::steady_clock;

// Wall time is for what is stored or compared with stored times. Scheduling uses the steady clock,
// so a changed system clock does not shift the polls.
std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The handoff the unit decided last, from its newest finished handoff record.
void note_handoff(unit_state& state, const std::vector<kvnd::trace::decision_record>& decisions) {
  // Later records overwrite earlier ones, so the last finished handoff in the list wins and the
  // list must run from oldest to newest. With no such record the state keeps what it had.
  for (const auto& d : decisions) {
    if (d.kind != kvnd::trace::decision_kind::handoff || d.result == kvnd::trace::outcome::pending) continue;
    state.handoff_outcome = kvnd::trace::outcome_name(d.result);
    state.handoff_text = "to area " + std::to_string(d.to_area) + " bound " + std::to_string(d.to_bound) +
                         (d.result_text.empty() ? "" : ": " + d.result_text);
    state.handoff_time = d.time;
    state.handoff_area = d.to_area;
  }
}

// The two parts of an answer arrive independently. A missing part leaves its fields at their last
// known values instead of resetting them.
void take_status(unit_state& state, const poll_result& r) {
  if (r.report) {
    state.longitude = r.report->longitude;
    state.latitude = r.report->latitude;
    state.heading = r.report->heading;
    state.automatic = r.report->automatic;
    state.stealth = r.report->stealth;
    state.coordinated_area = r.report->coordinated_area;
  }
  if (r.text) {
    state.transmit = r.text->transmit;
    state.reason = r.text->reason;
    state.area = r.text->area;
    state.bound = r.text->bound;
    state.area_text = r.text->area_text;
    state.near_shore = r.text->near_shore;
  }
}

}  // namespace

collector::collector(store& s, collector_settings settings) : store_(s), settings_(std::move(settings)), alarms_(s) {
  // Non-blocking, so that stop() cannot hang in its write when the counter is full.
  stop_event_ = posix::check(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

collector::~collector() { ::close(stop_event_); }

void collector::stop() {
  // Set before the write, so the loop sees the flag when the event wakes it.
  stopping_ = true;
  const std::uint64_t one = 1;
  // A full counter already wakes the loop.
  [[maybe_unused]] const auto written = ::write(stop_event_, &one, sizeof one);
}

// Callbacks run on the loop's own thread, so a slow one holds up polling. Register before run():
// the loop pairs descriptors with callbacks by position. The descriptor stays the caller's to
// close.
void collector::watch(int fd, std::function<void()> on_readable) { watched_.emplace_back(fd, std::move(on_readable)); }

void collector::every_second(std::function<void()> tick) { ticks_.push_back(std::move(tick)); }

// Shares count from 1. With 3 shares, share 2 takes the ids whose remainder is 1, such as 1, 4 and
// 7, so processes with different shares never poll the same unit. A share count of 1 or less takes
// all units.
bool collector::in_share(std::int64_t unit_id) const {
  return settings_.shares <= 1 || unit_id % settings_.shares == settings_.share - 1;
}

// Earlier queue entries for the unit are not removed. Only the entry equal to slot.due counts:
// after a move from 10 s to 20 s, start_due drops the one for 10 s.
void collector::schedule(unit_slot& slot, steady::time_point when) {
  slot.due = when;
  due_.push({when, slot.unit.id});
}

void collector::refresh() {
  const auto now = steady::now();
  std::map<std::int64_t, unit_state> states = store_.states();
  std::map<std::int64_t, bool> present;
  for (unit_entry& unit : store_.units()) {
    if (!in_share(unit.id)) continue;
    present[unit.id] = true;
    auto it = units_.find(unit.id);
    if (it == units_.end()) {
      unit_slot slot;
      slot.unit = unit;
      const auto stored = states.find(unit.id);
      // A unit new to this process starts from its stored state, so its misses and read cursors
      // carry on after a restart.
      slot.state = stored != states.end() ? stored->second : unit_state{};
      slot.state.unit_id = unit.id;
      slot.memory = poll_memory::from_text(slot.state.cursors);
      const auto interval = unit.interval_s > 0 ? std::chrono::seconds(unit.interval_s) : settings_.timing.interval;
      it = units_.emplace(unit.id, std::move(slot)).first;
      schedule(it->second, now + first_offset(unit.id, interval));
      continue;
    }
    // The unit's settings are replaced but its due time is not, so a new interval applies from the
    // next scheduling.
    it->second.unit = std::move(unit);
    // Pushes and acknowledgements of other processes.
    if (const auto stored = states.find(it->first); stored != states.end()) {
      // Only these three fields are taken from the store. The rest of the state in memory may be
      // newer than the stored copy until the next flush, and copying it all would undo polls
      // already applied.
      it->second.state.config_state = stored->second.config_state;
      it->second.state.config_view = stored->second.config_view;
      it->second.state.config_checked = stored->second.config_checked;
    }
  }
  for (auto it = units_.begin(); it != units_.end();) {
    // A removed unit whose poll is still running keeps its slot until a refresh after the poll has
    // ended.
    it = present.contains(it->first) || it->second.polling ? std::next(it) : units_.erase(it);
  }
  group_configs_ = store_.group_configs();
  unit_configs_.clear();
  for (const auto& [unit, items] : store_.all_installed()) unit_configs_[unit] = set_digest(items);
  alarms_.refresh();
}

void collector::start_due(steady::time_point now) {
  // At the concurrency limit the due entries stay queued, and their lateness is counted when they
  // do start.
  while (!due_.empty() && due_.top().when <= now && polling_ < settings_.concurrency) {
    const due_entry entry = due_.top();
    due_.pop();
    const auto it = units_.find(entry.unit_id);
    if (it == units_.end() || it->second.polling || it->second.due != entry.when) continue;  // gone, or rescheduled
    start_one(it->second, entry.when);
  }
}

void collector::start_one(unit_slot& slot, steady::time_point due) {
  const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - due);
  if (late > std::chrono::seconds(1)) ++counts_.late;
  counts_.most_late = std::max(counts_.most_late, late);
  const auto address = net::ipv4::parse(slot.unit.address);
  // This returns before the polling flag and the counters change, so the unit takes up no place
  // among the running polls.
  if (!address) {
    // Not an address a poll can reach; looked at again at its interval.
    schedule(slot, steady::now() + settings_.timing.interval);
    return;
  }
  const std::int64_t now = wall_now();
  poll_request request;
  request.address = *address;
  request.policy = policy_for(settings_.timing, slot.unit.link);
  request.memory = slot.memory;
  request.read_config = now >= slot.next_config_check;
  request.most_log_reads = settings_.most_log_reads;
  request.now = now;
  // Marked and counted before start_poll, so that finished finds both set however soon it is
  // called.
  slot.polling = true;
  ++polling_;
  ++counts_.polls;
  counts_.most_at_once = std::max(counts_.most_at_once, polling_);
  // The callback carries the id and not a reference to the slot, because the unit may be gone by
  // the time the poll ends.
  const std::int64_t id = slot.unit.id;
  start_poll(client_, request, [this, id](poll_result r) { finished(id, std::move(r)); });
}

void collector::finished(std::int64_t unit_id, poll_result result) {
  // Counted before the lookup, so the place is freed even when the unit has been removed.
  --polling_;
  ++polled_once_;
  const auto it = units_.find(unit_id);
  if (it == units_.end()) return;
  unit_slot& slot = it->second;
  slot.polling = false;
  finished_poll done{unit_id, std::move(result), wall_now()};
  // Must come before next_interval, which needs the new number of misses. Alarms are only updated
  // in flush, so the urgency used below does not yet reflect this poll.
  apply(slot, done);
  const auto own = std::chrono::seconds(slot.unit.interval_s);
  const auto wait = next_interval(settings_.timing, own, slot.state.misses, alarms::urgent(alarms_.open(unit_id)));
  schedule(slot, steady::now() + wait);
  finished_.push_back(std::move(done));
}

void collector::apply(unit_slot& slot, const finished_poll& done) {
  unit_state& state = slot.state;
  const poll_result& r = done.result;
  state.attempted = done.when;
  if (!r.answered) {
    // A miss leaves the time of the last answer and the cursors alone: after three misses polled
    // still shows the old time. One answer sets the count back to 0.
    ++state.misses;
    ++counts_.missed;
    return;
  }
  ++counts_.answered;
  state.polled = done.when;
  state.misses = 0;
  take_status(state, r);
  slot.memory = r.memory;
  state.boot = r.memory.boot;
  // The cursors move on in memory at once but reach the store only in flush, in the same
  // transaction as the records they cover. A process that dies in between reads those records
  // again.
  state.cursors = r.memory.to_text();
  note_handoff(state, r.decisions);
  if (r.config_view) slot.next_config_check = done.when + settings_.config_check.count();
  counts_.events += r.events.size();
  counts_.positions += r.track.size();
}

// Notes in memory when something was heard from an address, for each unit that has it; flush saves
// it. This does not count as a poll and leaves the misses alone.
void collector::heard(const std::string& address, std::int64_t when, std::optional<std::uint32_t>) {
  for (auto& [id, slot] : units_) {
    if (slot.unit.address != address) continue;
    slot.state.heard = when;
    heard_.insert(id);
  }
}

bool collector::knows(const std::string& address) const {
  return std::any_of(units_.begin(), units_.end(), [&](const auto& u) { return u.second.unit.address == address; });
}

// An address no unit here has gets the LAN policy. That is a reference into settings_, so it must
// not be used after the collector is gone.
const protocol::retry_policy& collector::policy_for_unit(const std::string& address) const {
  for (const auto& [id, slot] : units_) {
    if (slot.unit.address == address) return policy_for(settings_.timing, slot.unit.link);
  }
  return settings_.timing.lan;
}

void collector::flush() {
  if (finished_.empty() && heard_.empty()) return;
  try {
    sql::transaction t(store_.db());
    for (const std::int64_t id : heard_) {
      if (const auto it = units_.find(id); it != units_.end()) store_.save_state(it->second.state);
    }
    for (const finished_poll& done : finished_) {
      const auto it = units_.find(done.unit_id);
      if (it == units_.end()) continue;  // removed meanwhile
      unit_slot& slot = it->second;
      const poll_result& r = done.result;
      // Saves the state as it is now, so two queued polls of one unit both write the newest state,
      // while each adds its own records.
      store_.save_state(slot.state);
      if (!r.track.empty()) store_.add_positions(done.unit_id, r.track);
      if (!r.events.empty()) store_.add_events(done.unit_id, r.events, done.when);
      if (!r.decisions.empty()) store_.add_decisions(done.unit_id, r.memory.boot, r.decisions);
      // Done before the view for the alarms is built, so that a configuration found changed counts
      // in this same update.
      if (r.config_view) check_config(slot, *r.config_view, done.when);
      const auto group = group_configs_.find(slot.unit.group);
      const auto installed = unit_configs_.find(done.unit_id);
      const alarms::unit_view view{slot.state, settings_.timing.silent_after, slot.unit.group,
                                   group != group_configs_.end() ? std::optional(group->second) : std::nullopt,
                                   installed != unit_configs_.end() ? installed->second : std::string()};
      for (const auto& change :
           alarms_.update(done.unit_id, alarms::conditions(view), alarms::event_conditions(r.events), done.when)) {
        ++(change.raised ? counts_.alarms_raised : counts_.alarms_cleared);
      }
    }
    t.commit();
    // Emptied only after the commit. If anything above throws, both lists stay for the next
    // attempt.
    finished_.clear();
    heard_.clear();
  } catch (const std::exception& failure) {
    // Kept for the next flush; the store may be back by then. Alarms are
    // read again from it at the next refresh.
    std::cerr << "tarv-fleet: store: " << failure.what() << std::endl;
  }
}

void collector::check_config(unit_slot& slot, const std::string& seen, std::int64_t when) {
  unit_state& state = slot.state;
  // Without a known view there is nothing to compare with. Otherwise a differing view turns
  // "known" into "changed", and seeing the recorded view again turns it back.
  if (state.config_state == "unknown" || state.config_view.empty()) return;
  const std::string now_state = seen == state.config_view ? "known" : "changed";
  if (now_state == state.config_state) return;
  // A push (another process) may have installed a new configuration since
  // the view was taken from the store: only its view counts.
  const auto stored = store_.state(slot.unit.id);
  // The store holds a newer view than this process; the next refresh brings it in, and the
  // comparison is then made against that.
  if (stored && stored->config_view != state.config_view) return;
  // The store is written first. If that throws, the state in memory is unchanged and the retry
  // makes the same comparison.
  store_.set_config_state(slot.unit.id, now_state, state.config_view, when);
  state.config_state = now_state;
  state.config_checked = when;
}

void collector::prune() {
  if (settings_.retention_days <= 0) return;
  try {
    // 30 days, for example, put the limit 2,592,000 seconds before now. Zero or less turns pruning
    // off.
    store_.prune(wall_now() - settings_.retention_days * 24 * 3600);
  } catch (const std::exception& failure) {
    std::cerr << "tarv-fleet: store: " << failure.what() << std::endl;
  }
}

int collector::wait_ms(steady::time_point now) const {
  steady::time_point until = now + std::chrono::seconds(1);
  // With all places taken, a due entry cannot start, and counting it would make the wait 0 and the
  // loop spin.
  if (!due_.empty() && polling_ < settings_.concurrency) until = std::min(until, due_.top().when);
  if (const auto deadline = client_.next_deadline()) until = std::min(until, *deadline);
  if (!finished_.empty() || !heard_.empty()) until = std::min(until, next_flush_);
  until = std::min(until, next_refresh_);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
  // The cast drops fractions, so 1 ms is added to wake after the deadline and not just before:
  // 250.6 ms becomes 251. A deadline already past gives 0. Ticks and pruning have no deadline
  // here, since the wait is about a second at most.
  return static_cast<int>(std::clamp<long long>(ms, 0, 1000)) + (until > now ? 1 : 0);
}

void collector::run(bool once) {
  refresh();
  auto now = steady::now();
  if (once) {
    // New due times make the entries queued by refresh stale, so a single run does not wait for
    // the units' first offsets.
    for (auto& [id, slot] : units_) schedule(slot, now);
  }
  const std::size_t to_poll = units_.size();
  polled_once_ = 0;
  next_flush_ = now + settings_.flush_interval;
  // At least once an interval: a push or an acknowledgement shows at the
  // unit's next poll.
  const auto refresh_every =
      std::min<std::chrono::steady_clock::duration>(settings_.refresh_interval, settings_.timing.interval);
  next_refresh_ = now + refresh_every;
  next_tick_ = now + std::chrono::seconds(1);
  // Due at once, so the first pass through the loop also prunes.
  next_prune_ = now;
  while (!stopping_) {
    now = steady::now();
    start_due(now);
    if (once && polled_once_ >= to_poll && polling_ == 0) break;
    // The order matters: the client is 0, the stop event 1, and watched descriptors start at 2,
    // which the loop below relies on.
    std::vector<pollfd> fds{{client_.fd(), POLLIN, 0}, {stop_event_, POLLIN, 0}};
    for (const auto& [fd, f] : watched_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), wait_ms(now)) < 0 && errno != EINTR) posix::throw_errno();
    if (fds[0].revents != 0) client_.handle_readable();
    for (std::size_t i = 0; i < watched_.size(); ++i) {
      if (fds[i + 2].revents != 0) watched_[i].second();
    }
    now = steady::now();
    // Answers are read before timeouts are handled, so one that has already arrived is not counted
    // as too late.
    client_.handle_timeouts(now);
    if (now >= next_flush_) {
      flush();
      next_flush_ = now + settings_.flush_interval;
    }
    if (now >= next_refresh_) {
      flush();
      refresh();
      next_refresh_ = now + refresh_every;
    }
    if (now >= next_tick_) {
      for (const auto& tick : ticks_) tick();
      // Counted from now and not from the missed time, so a delay does not lead to a burst of
      // ticks.
      next_tick_ = now + std::chrono::seconds(1);
    }
    if (now >= next_prune_) {
      prune();
      next_prune_ = now + std::chrono::hours(1);
    }
  }
  // A stop or the end of a single run can leave the loop with results still queued; they are
  // written here.
  flush();
}

}  // namespace fleet::collector
