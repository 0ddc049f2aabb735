#include "fleet/store/store.h"

#include <sstream>
#include <stdexcept>

#include <algorithm>

#include "fleet/store/schema.h"

namespace fleet {

namespace {

using sql::as_int;
using sql::as_text;
using sql::value;

value number(std::int64_t v) { return v; }
value flag(bool v) { return std::int64_t{v ? 1 : 0}; }

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::optional<std::int64_t> optional_int(const value& v) {
  if (sql::is_null(v)) return std::nullopt;
  return as_int(v);
}

const char* const unit_columns = "id, name, vessel, grp, address, link, interval_s, hardware, added";

unit_entry unit_from(const sql::row& r) {
  unit_entry u;
  u.id = as_int(r[0]);
  u.name = as_text(r[1]);
  u.vessel = as_text(r[2]);
  u.group = as_text(r[3]);
  u.address = as_text(r[4]);
  u.link = parse_link(as_text(r[5])).value_or(link_kind::lan);
  u.interval_s = as_int(r[6]);
  u.hardware = as_text(r[7]);
  u.added = as_int(r[8]);
  return u;
}

const char* const state_columns =
    "unit_id, polled, attempted, misses, transmit, reason, area, bound, area_text, longitude, latitude, heading, "
    "automatic, stealth, near_shore, coordinated_area, boot, version, heard, cursors, handoff_outcome, handoff_text, "
    "handoff_time, config_state, config_view, config_checked, handoff_area";

unit_state state_from(const sql::row& r) {
  unit_state s;
  s.unit_id = as_int(r[0]);
  s.polled = optional_int(r[1]);
  s.attempted = optional_int(r[2]);
  s.misses = as_int(r[3]);
  s.transmit = as_int(r[4]) != 0;
  s.reason = as_text(r[5]);
  s.area = as_int(r[6]);
  s.bound = as_int(r[7]);
  s.area_text = as_text(r[8]);
  s.longitude = as_int(r[9]);
  s.latitude = as_int(r[10]);
  s.heading = as_int(r[11]);
  s.automatic = as_int(r[12]) != 0;
  s.stealth = as_int(r[13]) != 0;
  s.near_shore = as_int(r[14]) != 0;
  s.coordinated_area = as_int(r[15]);
  s.boot = as_int(r[16]);
  s.version = as_text(r[17]);
  s.heard = optional_int(r[18]);
  s.cursors = as_text(r[19]);
  s.handoff_outcome = as_text(r[20]);
  s.handoff_text = as_text(r[21]);
  s.handoff_time = as_int(r[22]);
  s.config_state = as_text(r[23]);
  s.config_view = as_text(r[24]);
  s.config_checked = as_int(r[25]);
  s.handoff_area = as_int(r[26]);
  return s;
}

const char* const alarm_columns =
    "id, unit_id, kind, subject, severity, text, raised, cleared, acknowledged, acknowledged_by";

alarm_record alarm_from(const sql::row& r) {
  alarm_record a;
  a.id = as_int(r[0]);
  a.unit_id = as_int(r[1]);
  a.kind = as_text(r[2]);
  a.subject = as_text(r[3]);
  a.severity = static_cast<alarm_severity>(as_int(r[4]));
  a.text = as_text(r[5]);
  a.raised = as_int(r[6]);
  a.cleared = optional_int(r[7]);
  a.acknowledged = optional_int(r[8]);
  a.acknowledged_by = as_text(r[9]);
  return a;
}

const char* const batch_columns = "id, kind, grp, created, finished, document, options, config_view, owner_seen";

batch_record batch_from(const sql::row& r) {
  batch_record b;
  b.id = as_int(r[0]);
  b.kind = as_text(r[1]) == "fetch" ? batch_kind::fetch : batch_kind::push;
  b.group = as_text(r[2]);
  b.created = as_int(r[3]);
  b.finished = optional_int(r[4]);
  b.document = as_text(r[5]);
  b.options = as_text(r[6]);
  b.config_view = as_text(r[7]);
  b.owner_seen = as_int(r[8]);
  return b;
}

const char* const job_columns = "batch_id, unit_id, state, attempts, reason, updated, next_try, sent, bytes";

unit_job job_from(const sql::row& r) {
  unit_job j;
  j.batch_id = as_int(r[0]);
  j.unit_id = as_int(r[1]);
  j.state = parse_job_state(as_text(r[2]));
  j.attempts = as_int(r[3]);
  j.reason = as_text(r[4]);
  j.updated = as_int(r[5]);
  j.next_try = as_int(r[6]);
  j.sent = split(as_text(r[7]));
  j.bytes = as_int(r[8]);
  return j;
}

}  // namespace

store::store(const std::string& location) : store(sql::open(location)) {}

store::store(std::unique_ptr<sql::connection> db) : db_(std::move(db)) { schema::migrate(*db_); }

// --- inventory ---------------------------------------------------------------

std::int64_t store::add_unit(unit_entry unit) {
  if (unit_named(unit.name)) throw std::runtime_error("a unit named " + unit.name + " exists");
  if (const auto other = unit_at(unit.address)) {
    throw std::runtime_error("address " + unit.address + " is unit " + other->name + "'s");
  }
  const sql::rows id = db_->query(
      "INSERT INTO units (name, vessel, grp, address, link, interval_s, hardware, added) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
      {unit.name, unit.vessel, unit.group, unit.address, std::string(link_name(unit.link)), number(unit.interval_s),
       unit.hardware, number(unit.added)});
  return as_int(id.at(0).at(0));
}

void store::update_unit(const unit_entry& unit) {
  db_->execute(
      "UPDATE units SET name = ?, vessel = ?, grp = ?, address = ?, link = ?, interval_s = ?, hardware = ? "
      "WHERE id = ?",
      {unit.name, unit.vessel, unit.group, unit.address, std::string(link_name(unit.link)), number(unit.interval_s),
       unit.hardware, number(unit.id)});
}

bool store::remove_unit(const std::string& name) {
  const auto unit = unit_named(name);
  if (!unit) return false;
  db_->execute("DELETE FROM units WHERE id = ?", {number(unit->id)});
  return true;
}

std::vector<unit_entry> store::units(const unit_filter& filter) {
  sql::rows rows = filter.group
                       ? db_->query(std::string("SELECT ") + unit_columns + " FROM units WHERE grp = ? ORDER BY name",
                                    {*filter.group})
                       : db_->query(std::string("SELECT ") + unit_columns + " FROM units ORDER BY name");
  std::vector<unit_entry> out;
  for (const auto& r : rows) {
    unit_entry u = unit_from(r);
    if (!filter.names.empty() && std::find(filter.names.begin(), filter.names.end(), u.name) == filter.names.end()) {
      continue;
    }
    out.push_back(std::move(u));
  }
  return out;
}

std::optional<unit_entry> store::unit_where(const char* column, const sql::value& value) {
  const sql::rows rows =
      db_->query(std::string("SELECT ") + unit_columns + " FROM units WHERE " + column + " = ?", {value});
  if (rows.empty()) return std::nullopt;
  return unit_from(rows[0]);
}

std::optional<unit_entry> store::unit_named(const std::string& name) { return unit_where("name", name); }
std::optional<unit_entry> store::unit_at(const std::string& address) { return unit_where("address", address); }
std::optional<unit_entry> store::unit_by_id(std::int64_t id) { return unit_where("id", number(id)); }

// --- state -------------------------------------------------------------------

std::map<std::int64_t, unit_state> store::states() {
  std::map<std::int64_t, unit_state> out;
  for (const auto& r : db_->query(std::string("SELECT ") + state_columns + " FROM unit_state")) {
    unit_state s = state_from(r);
    out.emplace(s.unit_id, std::move(s));
  }
  return out;
}

std::optional<unit_state> store::state(std::int64_t unit_id) {
  const sql::rows rows =
      db_->query(std::string("SELECT ") + state_columns + " FROM unit_state WHERE unit_id = ?", {number(unit_id)});
  if (rows.empty()) return std::nullopt;
  return state_from(rows[0]);
}

void store::save_state(const unit_state& s) {
  db_->execute(
      "INSERT INTO unit_state (unit_id, polled, attempted, misses, transmit, reason, area, bound, area_text, "
      "longitude, latitude, heading, automatic, stealth, near_shore, coordinated_area, boot, version, heard, cursors, "
      "handoff_outcome, handoff_text, handoff_time, handoff_area) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (unit_id) DO UPDATE SET polled = excluded.polled, attempted = excluded.attempted, "
      "misses = excluded.misses, transmit = excluded.transmit, reason = excluded.reason, area = excluded.area, "
      "bound = excluded.bound, area_text = excluded.area_text, longitude = excluded.longitude, "
      "latitude = excluded.latitude, heading = excluded.heading, automatic = excluded.automatic, "
      "stealth = excluded.stealth, near_shore = excluded.near_shore, coordinated_area = excluded.coordinated_area, "
      "boot = excluded.boot, version = excluded.version, heard = excluded.heard, cursors = excluded.cursors, "
      "handoff_outcome = excluded.handoff_outcome, handoff_text = excluded.handoff_text, "
      "handoff_time = excluded.handoff_time, handoff_area = excluded.handoff_area",
      {number(s.unit_id),
       sql::maybe(s.polled),
       sql::maybe(s.attempted),
       number(s.misses),
       flag(s.transmit),
       s.reason,
       number(s.area),
       number(s.bound),
       s.area_text,
       number(s.longitude),
       number(s.latitude),
       number(s.heading),
       flag(s.automatic),
       flag(s.stealth),
       flag(s.near_shore),
       number(s.coordinated_area),
       number(s.boot),
       s.version,
       sql::maybe(s.heard),
       s.cursors,
       s.handoff_outcome,
       s.handoff_text,
       number(s.handoff_time),
       number(s.handoff_area)});
}

void store::set_config_state(std::int64_t unit_id, const std::string& config_state, const std::string& config_view,
                             std::int64_t checked) {
  db_->execute(
      "INSERT INTO unit_state (unit_id, config_state, config_view, config_checked) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (unit_id) DO UPDATE SET config_state = excluded.config_state, "
      "config_view = excluded.config_view, config_checked = excluded.config_checked",
      {number(unit_id), config_state, config_view, number(checked)});
}

// --- history -----------------------------------------------------------------

void store::add_positions(std::int64_t unit_id, std::span<const editor::tracking_record> records) {
  for (const auto& r : records) {
    db_->execute(
        "INSERT INTO positions (unit_id, time, longitude, latitude, heading, satellite, transmit, acu_state, flags, "
        "modem_model, modem_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (unit_id, time) DO NOTHING",
        {number(unit_id), number(r.time), number(r.longitude), number(r.latitude), number(r.heading),
         number(r.satellite_position), flag(r.tx_allowed), number(r.acu_state), number(r.flags), number(r.modem_model),
         sql::blob(r.modem_status)});
  }
}

void store::add_events(std::int64_t unit_id, std::span<const editor::event_record> records, std::int64_t received) {
  for (const auto& e : records) {
    db_->execute("INSERT INTO events (unit_id, time, severity, category, text, received) VALUES (?, ?, ?, ?, ?, ?)",
                 {number(unit_id), number(e.time), number(e.severity), number(e.category), e.text, number(received)});
  }
}

void store::add_decisions(std::int64_t unit_id, std::int64_t boot,
                          std::span<const kvnd::trace::decision_record> records) {
  for (const auto& d : records) {
    db_->execute(
        "INSERT INTO decisions (unit_id, boot, sequence, time, kind, rule, outcome, record) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (unit_id, boot, sequence) DO NOTHING",
        {number(unit_id), number(boot), number(d.sequence), number(d.time), std::string(kvnd::trace::kind_name(d.kind)),
         std::string(kvnd::trace::rule_name(d.fired)), std::string(kvnd::trace::outcome_name(d.result)),
         kvnd::trace::format_json(d)});
  }
}

std::vector<event_row> store::events(const event_query& q) {
  std::string text = "SELECT unit_id, time, severity, category, text FROM events WHERE severity <= ?";
  sql::params values{number(q.worst_severity)};
  if (q.unit_id) {
    text += " AND unit_id = ?";
    values.push_back(number(*q.unit_id));
  }
  if (q.since) {
    text += " AND time >= ?";
    values.push_back(number(*q.since));
  }
  if (q.until) {
    text += " AND time <= ?";
    values.push_back(number(*q.until));
  }
  text += " ORDER BY time DESC, id DESC LIMIT ?";
  values.push_back(number(static_cast<std::int64_t>(q.limit)));
  std::vector<event_row> out;
  for (const auto& r : db_->query(text, values)) {
    out.push_back(
        {as_int(r[0]), as_int(r[1]), static_cast<int>(as_int(r[2])), static_cast<int>(as_int(r[3])), as_text(r[4])});
  }
  return out;
}

std::vector<decision_row> store::decisions(std::int64_t unit_id, std::size_t limit) {
  std::vector<decision_row> out;
  for (const auto& r : db_->query("SELECT unit_id, boot, sequence, time, kind, rule, outcome, record FROM decisions "
                                  "WHERE unit_id = ? ORDER BY time DESC, boot DESC, sequence DESC LIMIT ?",
                                  {number(unit_id), number(static_cast<std::int64_t>(limit))})) {
    out.push_back({as_int(r[0]), as_int(r[1]), as_int(r[2]), as_int(r[3]), as_text(r[4]), as_text(r[5]), as_text(r[6]),
                   as_text(r[7])});
  }
  return out;
}

std::vector<editor::event_record> store::unit_events(std::int64_t unit_id, std::int64_t from, std::int64_t to) {
  std::vector<editor::event_record> out;
  for (const auto& r : db_->query("SELECT time, severity, category, text FROM events WHERE unit_id = ? AND time <= ? "
                                  "AND time >= ? ORDER BY time, id",
                                  {number(unit_id), number(to), number(from)})) {
    out.push_back({static_cast<std::uint32_t>(as_int(r[0])), static_cast<std::uint8_t>(as_int(r[1])),
                   static_cast<std::uint8_t>(as_int(r[2])), as_text(r[3])});
  }
  return out;
}

std::vector<editor::tracking_record> store::unit_positions(std::int64_t unit_id, std::int64_t from, std::int64_t to) {
  std::vector<editor::tracking_record> out;
  for (const auto& r :
       db_->query("SELECT flags, modem_model, time, longitude, latitude, heading, satellite, transmit, "
                  "acu_state, modem_status FROM positions WHERE unit_id = ? AND time >= ? AND time <= ? "
                  "ORDER BY time",
                  {number(unit_id), number(from), number(to)})) {
    editor::tracking_record t;
    t.flags = static_cast<std::uint8_t>(as_int(r[0]));
    t.modem_model = static_cast<std::uint8_t>(as_int(r[1]));
    t.time = static_cast<std::uint32_t>(as_int(r[2]));
    t.longitude = static_cast<std::int32_t>(as_int(r[3]));
    t.latitude = static_cast<std::int32_t>(as_int(r[4]));
    t.heading = static_cast<std::int32_t>(as_int(r[5]));
    t.satellite_position = static_cast<std::int32_t>(as_int(r[6]));
    t.tx_allowed = as_int(r[7]) != 0;
    t.acu_state = static_cast<std::uint32_t>(as_int(r[8]));
    t.modem_status = sql::as_blob(r[9]);
    out.push_back(std::move(t));
  }
  return out;
}

std::int64_t store::count_positions(std::int64_t unit_id) {
  return as_int(db_->query("SELECT COUNT(*) FROM positions WHERE unit_id = ?", {number(unit_id)}).at(0).at(0));
}

// --- alarms ------------------------------------------------------------------

std::vector<alarm_record> store::alarms(const alarm_query& q) {
  std::string text = std::string("SELECT ") + alarm_columns + " FROM alarms WHERE id > 0";
  sql::params values;
  if (q.open_only) text += " AND cleared IS NULL";
  if (q.unit_id) {
    text += " AND unit_id = ?";
    values.push_back(number(*q.unit_id));
  }
  text += " ORDER BY raised DESC, id DESC LIMIT ?";
  values.push_back(number(static_cast<std::int64_t>(q.limit)));
  std::vector<alarm_record> out;
  for (const auto& r : db_->query(text, values)) out.push_back(alarm_from(r));
  return out;
}

std::int64_t store::raise_alarm(const alarm_record& a) {
  return as_int(
      db_->query("INSERT INTO alarms (unit_id, kind, subject, severity, text, raised) "
                 "VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                 {number(a.unit_id), a.kind, a.subject, number(static_cast<int>(a.severity)), a.text, number(a.raised)})
          .at(0)
          .at(0));
}

void store::clear_alarm(std::int64_t id, std::int64_t when) {
  db_->execute("UPDATE alarms SET cleared = ? WHERE id = ? AND cleared IS NULL", {number(when), number(id)});
}

bool store::acknowledge_alarm(std::int64_t id, std::int64_t when, const std::string& by) {
  return !db_->query(
                 "UPDATE alarms SET acknowledged = ?, acknowledged_by = ? WHERE id = ? AND acknowledged IS NULL "
                 "RETURNING id",
                 {number(when), by, number(id)})
              .empty();
}

// --- configuration installed ---------------------------------------------------

item_digests store::installed(std::int64_t unit_id) {
  item_digests out;
  for (const auto& r : db_->query("SELECT item, digest FROM installed WHERE unit_id = ?", {number(unit_id)})) {
    out.emplace(as_text(r[0]), as_text(r[1]));
  }
  return out;
}

std::map<std::int64_t, item_digests> store::all_installed() {
  std::map<std::int64_t, item_digests> out;
  for (const auto& r : db_->query("SELECT unit_id, item, digest FROM installed")) {
    out[as_int(r[0])].emplace(as_text(r[1]), as_text(r[2]));
  }
  return out;
}

void store::set_installed(std::int64_t unit_id, const item_digests& items, std::int64_t batch_id, std::int64_t when) {
  db_->execute("DELETE FROM installed WHERE unit_id = ?", {number(unit_id)});
  for (const auto& [item, digest] : items) {
    db_->execute("INSERT INTO installed (unit_id, item, digest, installed, batch_id) VALUES (?, ?, ?, ?, ?)",
                 {number(unit_id), item, digest, number(when), number(batch_id)});
  }
}

void store::forget_installed(std::int64_t unit_id) {
  db_->execute("DELETE FROM installed WHERE unit_id = ?", {number(unit_id)});
}

std::map<std::string, std::string> store::group_configs() {
  std::map<std::string, std::string> out;
  for (const auto& r : db_->query("SELECT grp, digest FROM group_config")) out.emplace(as_text(r[0]), as_text(r[1]));
  return out;
}

void store::set_group_config(const std::string& group, std::int64_t batch_id, const std::string& digest,
                             std::int64_t when) {
  db_->execute(
      "INSERT INTO group_config (grp, batch_id, digest, set_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (grp) DO UPDATE SET batch_id = excluded.batch_id, digest = excluded.digest, "
      "set_at = excluded.set_at",
      {group, number(batch_id), digest, number(when)});
}

// --- batches -----------------------------------------------------------------

std::int64_t store::create_batch(batch_record b, std::span<const batch_file> files,
                                 std::span<const std::int64_t> unit_ids) {
  const std::int64_t id =
      as_int(db_->query("INSERT INTO batches (kind, grp, created, document, options, config_view, owner_seen) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id",
                        {std::string(b.kind == batch_kind::fetch ? "fetch" : "push"), b.group, number(b.created),
                         b.document, b.options, b.config_view, number(b.owner_seen)})
                 .at(0)
                 .at(0));
  std::int64_t position = 0;
  for (const auto& f : files) {
    db_->execute("INSERT INTO batch_files (batch_id, item, position, digest, content) VALUES (?, ?, ?, ?, ?)",
                 {number(id), f.item, number(position++), f.digest, sql::blob(f.content)});
  }
  for (const std::int64_t unit : unit_ids) {
    db_->execute("INSERT INTO batch_units (batch_id, unit_id, state, updated) VALUES (?, ?, 'queued', ?)",
                 {number(id), number(unit), number(b.created)});
  }
  return id;
}

std::optional<batch_record> store::batch(std::int64_t id) {
  const sql::rows rows =
      db_->query(std::string("SELECT ") + batch_columns + " FROM batches WHERE id = ?", {number(id)});
  if (rows.empty()) return std::nullopt;
  return batch_from(rows[0]);
}

std::vector<batch_record> store::batches(std::size_t limit) {
  std::vector<batch_record> out;
  for (const auto& r : db_->query(std::string("SELECT ") + batch_columns + " FROM batches ORDER BY id DESC LIMIT ?",
                                  {number(static_cast<std::int64_t>(limit))})) {
    out.push_back(batch_from(r));
  }
  return out;
}

std::vector<batch_file> store::batch_files(std::int64_t batch_id) {
  std::vector<batch_file> out;
  for (const auto& r : db_->query("SELECT item, digest, content FROM batch_files WHERE batch_id = ? ORDER BY position",
                                  {number(batch_id)})) {
    out.push_back({as_text(r[0]), as_text(r[1]), sql::as_blob(r[2])});
  }
  return out;
}

std::optional<sql::blob> store::file_content(const std::string& item, const std::string& digest) {
  const auto rows = db_->query("SELECT content FROM batch_files WHERE item = ? AND digest = ? LIMIT 1", {item, digest});
  if (rows.empty()) return std::nullopt;
  return sql::as_blob(rows[0][0]);
}

std::optional<sql::blob> store::group_file(const std::string& group, const std::string& item) {
  const auto rows = db_->query(
      "SELECT f.content FROM group_config g JOIN batch_files f ON f.batch_id = g.batch_id "
      "WHERE g.grp = ? AND f.item = ?",
      {group, item});
  if (rows.empty()) return std::nullopt;
  return sql::as_blob(rows[0][0]);
}

std::vector<unit_job> store::batch_units(std::int64_t batch_id) {
  std::vector<unit_job> out;
  for (const auto& r :
       db_->query(std::string("SELECT ") + job_columns + " FROM batch_units WHERE batch_id = ? ORDER BY unit_id",
                  {number(batch_id)})) {
    out.push_back(job_from(r));
  }
  return out;
}

void store::update_job(const unit_job& j) {
  db_->execute(
      "UPDATE batch_units SET state = ?, attempts = ?, reason = ?, updated = ?, next_try = ?, sent = ?, "
      "bytes = ? WHERE batch_id = ? AND unit_id = ?",
      {std::string(job_state_name(j.state)), number(j.attempts), j.reason, number(j.updated), number(j.next_try),
       joined(j.sent), number(j.bytes), number(j.batch_id), number(j.unit_id)});
}

bool store::claim_job(std::int64_t batch_id, std::int64_t unit_id, std::int64_t when) {
  return db_->execute(
             "UPDATE batch_units SET state = 'sending', updated = ? WHERE batch_id = ? AND unit_id = ? "
             "AND state = 'queued'",
             {number(when), number(batch_id), number(unit_id)}) == 1;
}

std::int64_t store::requeue_stale_jobs(std::int64_t sending_before) {
  return db_->execute("UPDATE batch_units SET state = 'queued' WHERE state = 'sending' AND updated < ?",
                      {number(sending_before)});
}

std::vector<unit_job> store::due_jobs(std::int64_t now) {
  std::vector<unit_job> out;
  for (const auto& r : db_->query("SELECT batch_units.batch_id, unit_id, state, attempts, reason, updated, next_try, "
                                  "sent, bytes FROM batch_units JOIN batches ON batches.id = batch_units.batch_id "
                                  "WHERE state = 'queued' AND next_try <= ? AND batches.finished IS NULL "
                                  "ORDER BY batch_units.batch_id, unit_id",
                                  {number(now)})) {
    out.push_back(job_from(r));
  }
  return out;
}

void store::set_batch_owner_seen(std::int64_t batch_id, std::int64_t when) {
  db_->execute("UPDATE batches SET owner_seen = ? WHERE id = ?", {number(when), number(batch_id)});
}

void store::finish_batch(std::int64_t batch_id, std::int64_t when) {
  db_->execute("UPDATE batches SET finished = ? WHERE id = ? AND finished IS NULL", {number(when), number(batch_id)});
}

// --- retention -----------------------------------------------------------------

prune_counts store::prune(std::int64_t before) {
  sql::transaction t(*db_);
  prune_counts c;
  const auto removed = [&](const char* text) { return db_->execute(text, {number(before)}); };
  c.positions = removed("DELETE FROM positions WHERE time < ?");
  c.events = removed("DELETE FROM events WHERE time < ?");
  c.decisions = removed("DELETE FROM decisions WHERE time < ?");
  c.alarms = removed("DELETE FROM alarms WHERE cleared IS NOT NULL AND cleared < ?");
  c.batches = removed("DELETE FROM batches WHERE finished IS NOT NULL AND finished < ?");
  t.commit();
  return c;
}

}  // namespace fleet
