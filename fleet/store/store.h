#pragma once
// The fleet's store: the inventory, what the collector saw of each unit, the
// units' history (positions, events, decisions), alarms, the configuration
// installed on each unit and the batches. One class over either engine
// (sql.h); every program and thread has its own store object (connection).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/trace/decision_record.h"
#include "editor/transfer/log_records.h"
#include "fleet/store/records.h"
#include "fleet/store/sql.h"

namespace fleet {

struct unit_filter {
  std::optional<std::string> group;
  std::vector<std::string> names;  // empty: every unit
};

struct event_query {
  std::optional<std::int64_t> unit_id;
  std::optional<std::int64_t> since;
  std::optional<std::int64_t> until;
  int worst_severity = 4;  // at most this value: 1 gives Critical and Major
  std::size_t limit = 100;
};

struct alarm_query {
  bool open_only = true;
  std::optional<std::int64_t> unit_id;
  std::size_t limit = 1000;
};

struct prune_counts {
  std::int64_t positions = 0, events = 0, decisions = 0, alarms = 0, batches = 0;
};

class store {
 public:
  // Opens (and creates) the database at location (sql::open) and brings its
  // schema up to date.
  explicit store(const std::string& location);
  explicit store(std::unique_ptr<sql::connection> db);

  sql::connection& db() { return *db_; }

  // --- inventory ---
  // Fails with "a unit named N exists" or "address A is unit N's".
  std::int64_t add_unit(unit_entry unit);
  void update_unit(const unit_entry& unit);
  bool remove_unit(const std::string& name);
  std::vector<unit_entry> units(const unit_filter& filter = {});
  std::optional<unit_entry> unit_named(const std::string& name);
  std::optional<unit_entry> unit_at(const std::string& address);
  std::optional<unit_entry> unit_by_id(std::int64_t id);

  // --- what the collector saw ---
  std::map<std::int64_t, unit_state> states();
  std::optional<unit_state> state(std::int64_t unit_id);
  // Everything but the configuration's state, which pushes and the
  // collector's checks set apart (set_config_state), from other processes.
  void save_state(const unit_state& state);
  void set_config_state(std::int64_t unit_id, const std::string& config_state, const std::string& config_view,
                        std::int64_t checked);

  // --- history ---
  // Records already held (same unit and time) are kept as they were.
  void add_positions(std::int64_t unit_id, std::span<const editor::tracking_record> records);
  void add_events(std::int64_t unit_id, std::span<const editor::event_record> records, std::int64_t received);
  void add_decisions(std::int64_t unit_id, std::int64_t boot, std::span<const kvnd::trace::decision_record> records);
  // Newest first.
  std::vector<event_row> events(const event_query& query);
  std::vector<decision_row> decisions(std::int64_t unit_id, std::size_t limit);
  // Oldest first, in the forms the compliance export reads.
  std::vector<editor::event_record> unit_events(std::int64_t unit_id, std::int64_t from, std::int64_t to);
  std::vector<editor::tracking_record> unit_positions(std::int64_t unit_id, std::int64_t from, std::int64_t to);
  std::int64_t count_positions(std::int64_t unit_id);

  // --- alarms ---
  std::vector<alarm_record> alarms(const alarm_query& query);
  std::int64_t raise_alarm(const alarm_record& alarm);
  void clear_alarm(std::int64_t id, std::int64_t when);
  // False when there is no such alarm or it was acknowledged already.
  bool acknowledge_alarm(std::int64_t id, std::int64_t when, const std::string& by);

  // --- configuration installed ---
  item_digests installed(std::int64_t unit_id);
  std::map<std::int64_t, item_digests> all_installed();
  // Replaces what the store holds as installed on the unit.
  void set_installed(std::int64_t unit_id, const item_digests& items, std::int64_t batch_id, std::int64_t when);
  void forget_installed(std::int64_t unit_id);
  // The digest of the configuration last pushed to each group.
  std::map<std::string, std::string> group_configs();
  void set_group_config(const std::string& group, std::int64_t batch_id, const std::string& digest, std::int64_t when);

  // --- batches ---
  std::int64_t create_batch(batch_record batch, std::span<const batch_file> files,
                            std::span<const std::int64_t> unit_ids);
  std::optional<batch_record> batch(std::int64_t id);
  std::vector<batch_record> batches(std::size_t limit);
  std::vector<batch_file> batch_files(std::int64_t batch_id);
  // The content of a file of any batch that had the item with this digest
  // (what a unit holds, by what the store says is installed there).
  std::optional<sql::blob> file_content(const std::string& item, const std::string& digest);
  // The item as pushed by the batch that gave the group its configuration.
  std::optional<sql::blob> group_file(const std::string& group, const std::string& item);
  std::vector<unit_job> batch_units(std::int64_t batch_id);
  void update_job(const unit_job& job);
  // Marks a queued job as sending; false when it is not queued (another
  // process took it).
  bool claim_job(std::int64_t batch_id, std::int64_t unit_id, std::int64_t when);
  // Jobs left sending by a process that ended are queued again.
  std::int64_t requeue_stale_jobs(std::int64_t sending_before);
  // Queued jobs of unfinished batches whose next try has come, oldest batch
  // first.
  std::vector<unit_job> due_jobs(std::int64_t now);
  void finish_batch(std::int64_t batch_id, std::int64_t when);
  // A command line that runs the batch says so (0: it leaves it to the
  // service).
  void set_batch_owner_seen(std::int64_t batch_id, std::int64_t when);

  // --- retention ---
  // Removes history older than `before`: positions, events, decisions,
  // cleared alarms and finished batches.
  prune_counts prune(std::int64_t before);

 private:
  // column: one of the store's own column names, never outside text.
  std::optional<unit_entry> unit_where(const char* column, const sql::value& value);

  std::unique_ptr<sql::connection> db_;
};

}  // namespace fleet
