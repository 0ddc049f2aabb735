/*
 * Watches the store from a background thread and turns what changed between two reads into
 * numbered messages. read_store() compares units, alarms and batches with what it remembers,
 * publish() appends to a bounded list, and after() hands out what follows a given number;
 * snapshot() gives the full rows with the number to go on from. The mutex guards the rows, counts
 * and messages, while store_ and batches_seen_ are used without it, by one read at a time.
 */
#include "fleet/web/live_feed.h"

#include <ctime>

#include "fleet/core/core_json.h"
#include "fleet/core/fleet_core.h"
#include "fleet/web/page_values.h"

namespace fleet::web {

namespace {

using nlohmann::json;

// Messages kept for pages that reconnect: a minute of changes at least.
constexpr std::size_t kept_messages = 256;

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

live_feed::live_feed(std::string store_location, std::chrono::milliseconds interval)
    : location_(std::move(store_location)), interval_(interval) {}

live_feed::~live_feed() { stop(); }

void live_feed::start() {
  // The first read fills the state without publishing anything. It runs before the thread exists,
  // so the two never read at once, and a failure here reaches the caller.
  read_store(true);
  thread_ = std::thread([this] { run(); });
}

void live_feed::stop() {
  {
    // The flag changes under the mutex so that a waiter between its test and its sleep cannot miss
    // the wake-up. The join comes after the lock is released, because the thread needs the mutex
    // to finish.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void live_feed::run() {
  while (!stopping_) {
    {
      std::unique_lock lock(mutex_);
      // publish() notifies the same condition, but only stopping_ ends this wait early, so
      // messages do not hasten the next read.
      changed_.wait_for(lock, interval_, [this] { return stopping_.load(); });
    }
    if (stopping_) break;
    try {
      read_store(false);
    } catch (const std::exception&) {
      // Absorbed: the store may be busy or gone for a moment; the next read
      // opens it again.
      store_.reset();
    }
  }
}

void live_feed::read_store(bool first) {
  if (!store_) store_ = std::make_unique<store>(location_);
  store& s = *store_;
  const std::int64_t now = wall_now();
  const core::fleet_status status = core::status(s, {}, now);

  json changed = json::array();
  std::set<std::string> present;
  std::vector<json> new_alarms;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& u : status.units) {
      present.insert(u.unit.name);
      json row = unit_row(u);
      std::string text = row.dump();
      auto it = row_text_.find(u.unit.name);
      // Rows are compared as text, and a unit whose row reads the same as last time is not sent
      // again.
      if (it == row_text_.end() || it->second != text) {
        changed.push_back(row);
        row_text_[u.unit.name] = std::move(text);
        rows_[u.unit.name] = std::move(row);
      }
    }
    // Open alarms not open at the last read are new.
    std::set<std::int64_t> open;
    for (const auto& u : status.units) {
      for (const auto& a : u.alarms) {
        open.insert(a.id);
        if (!first && !alarms_seen_.contains(a.id)) new_alarms.push_back(core::alarm_view{a, u.unit.name});
      }
    }
    // Replaces the set instead of adding to it, so alarms no longer open are forgotten.
    alarms_seen_ = std::move(open);
  }
  json removed = json::array();
  bool counts_changed = false;
  {
    const std::lock_guard lock(mutex_);
    for (auto it = rows_.begin(); it != rows_.end();) {
      if (present.contains(it->first)) {
        ++it;
        continue;
      }
      removed.push_back(it->first);
      // Must come before the erase below, which ends the life of the key. With its text gone, a
      // unit that returns under the same name counts as changed.
      row_text_.erase(it->first);
      it = rows_.erase(it);
    }
    const json counts = status.counts;
    counts_changed = counts != counts_;
    counts_ = counts;
    now_ = now;
  }
  // The time alone is no reason for a message. The state is updated before publishing: a snapshot
  // taken in between may get the same rows again by message, but cannot carry the new number with
  // old rows.
  if (!first && (!changed.empty() || !removed.empty() || counts_changed)) {
    publish("units", {{"now", now}, {"rows", changed}, {"removed", removed}, {"counts", status.counts}});
  }
  if (!new_alarms.empty()) publish("alarms", {{"alarms", new_alarms}});

  // Open batches, and those that ended since the last read.
  for (const batch_record& b : s.batches(20)) {
    const bool open = !b.finished;
    const auto seen = batches_seen_.find(b.id);
    // A batch seen open is reported once more if its report changed by the time it finished, then
    // forgotten; from then on this line skips it.
    if (!open && seen == batches_seen_.end()) continue;
    const json report = core::report(s, b.id);
    std::string text = report.dump();
    if (seen != batches_seen_.end() && seen->second == text) {
      if (!open) batches_seen_.erase(seen);
      continue;
    }
    if (!first) publish("batch", report);
    if (open) {
      batches_seen_[b.id] = std::move(text);
    } else {
      batches_seen_.erase(b.id);
    }
  }
}

void live_feed::publish(const std::string& event, const json& data) {
  {
    const std::lock_guard lock(mutex_);
    messages_.push_back({++sequence_, event, data.dump()});
    while (messages_.size() > kept_messages) messages_.pop_front();
  }
  changed_.notify_all();
}

std::string live_feed::snapshot() {
  const std::lock_guard lock(mutex_);
  json rows = json::array();
  for (const auto& [name, row] : rows_) rows.push_back(row);
  return json{{"sequence", sequence_}, {"now", now_}, {"columns", row_columns()}, {"rows", rows}, {"counts", counts_}}
      .dump();
}

std::vector<feed_message> live_feed::after(std::uint64_t after, std::chrono::milliseconds wait, bool& behind) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return stopping_ || sequence_ > after; });
  // True when messages the caller has not had were already dropped. With 50 as the oldest kept, a
  // caller at 49 has missed nothing, while one at 40 lacks 41 to 49.
  behind = !messages_.empty() && messages_.front().sequence > after + 1;
  std::vector<feed_message> out;
  for (const auto& m : messages_) {
    if (m.sequence > after) out.push_back(m);
  }
  return out;
}

void live_feed::job_progress(const job_event& e) {
  const auto now = std::chrono::steady_clock::now();
  {
    const std::lock_guard lock(mutex_);
    auto& told = jobs_told_[{e.batch_id, e.unit_id}];
    // Progress within the same state is told at most every 250 ms, measured from the last one
    // told; a change of state goes out at once.
    if (told.state == e.state && now - told.when < std::chrono::milliseconds(250)) return;
    told = {now, e.state};
  }
  publish("job", {{"batch", e.batch_id},
                  {"unit", e.unit_name},
                  {"state", job_state_name(e.state)},
                  {"reason", e.reason},
                  {"done", e.done},
                  {"total", e.total}});
}

}  // namespace fleet::web
