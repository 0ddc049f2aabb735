#include "fleet/store/schema.h"

#include <stdexcept>

namespace fleet::schema {

namespace {

// Times are seconds since 1970-01-01 UTC, positions millionths of a degree,
// flags 0 or 1: integers on both engines.
const std::vector<migration> steps = {
    {1, "inventory, state, history, alarms, batches", R"(
CREATE TABLE units (
  id {id},
  name TEXT NOT NULL UNIQUE,
  vessel TEXT NOT NULL DEFAULT '',
  grp TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL UNIQUE,
  link TEXT NOT NULL DEFAULT 'lan',
  interval_s BIGINT NOT NULL DEFAULT 0,
  hardware TEXT NOT NULL DEFAULT '',
  added BIGINT NOT NULL
);
CREATE TABLE unit_state (
  unit_id BIGINT PRIMARY KEY REFERENCES units(id) ON DELETE CASCADE,
  polled BIGINT,
  attempted BIGINT,
  misses BIGINT NOT NULL DEFAULT 0,
  transmit BIGINT NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  area BIGINT NOT NULL DEFAULT 0,
  bound BIGINT NOT NULL DEFAULT 0,
  area_text TEXT NOT NULL DEFAULT '',
  longitude BIGINT NOT NULL DEFAULT 0,
  latitude BIGINT NOT NULL DEFAULT 0,
  heading BIGINT NOT NULL DEFAULT 0,
  automatic BIGINT NOT NULL DEFAULT 0,
  stealth BIGINT NOT NULL DEFAULT 0,
  near_shore BIGINT NOT NULL DEFAULT 0,
  coordinated_area BIGINT NOT NULL DEFAULT 0,
  boot BIGINT NOT NULL DEFAULT 0,
  version TEXT NOT NULL DEFAULT '',
  heard BIGINT,
  cursors TEXT NOT NULL DEFAULT '',
  handoff_outcome TEXT NOT NULL DEFAULT '',
  handoff_text TEXT NOT NULL DEFAULT '',
  handoff_time BIGINT NOT NULL DEFAULT 0,
  handoff_area BIGINT NOT NULL DEFAULT 0,
  config_state TEXT NOT NULL DEFAULT 'unknown',
  config_view TEXT NOT NULL DEFAULT '',
  config_checked BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE positions (
  unit_id BIGINT NOT NULL REFERENCES units(id) ON DELETE CASCADE,
  time BIGINT NOT NULL,
  longitude BIGINT NOT NULL,
  latitude BIGINT NOT NULL,
  heading BIGINT NOT NULL,
  satellite BIGINT NOT NULL,
  transmit BIGINT NOT NULL,
  acu_state BIGINT NOT NULL,
  flags BIGINT NOT NULL,
  modem_model BIGINT NOT NULL,
  modem_status {blob},
  PRIMARY KEY (unit_id, time)
);
CREATE TABLE events (
  id {id},
  unit_id BIGINT NOT NULL REFERENCES units(id) ON DELETE CASCADE,
  time BIGINT NOT NULL,
  severity BIGINT NOT NULL,
  category BIGINT NOT NULL,
  text TEXT NOT NULL,
  received BIGINT NOT NULL
);
CREATE INDEX events_by_unit ON events (unit_id, time);
CREATE INDEX events_by_time ON events (time);
CREATE TABLE decisions (
  unit_id BIGINT NOT NULL REFERENCES units(id) ON DELETE CASCADE,
  boot BIGINT NOT NULL,
  sequence BIGINT NOT NULL,
  time BIGINT NOT NULL,
  kind TEXT NOT NULL,
  rule TEXT NOT NULL,
  outcome TEXT NOT NULL,
  record TEXT NOT NULL,
  PRIMARY KEY (unit_id, boot, sequence)
);
CREATE INDEX decisions_by_time ON decisions (unit_id, time);
CREATE TABLE alarms (
  id {id},
  unit_id BIGINT NOT NULL REFERENCES units(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  subject TEXT NOT NULL,
  severity BIGINT NOT NULL,
  text TEXT NOT NULL,
  raised BIGINT NOT NULL,
  cleared BIGINT,
  acknowledged BIGINT,
  acknowledged_by TEXT
);
CREATE INDEX alarms_by_unit ON alarms (unit_id, cleared);
CREATE TABLE installed (
  unit_id BIGINT NOT NULL REFERENCES units(id) ON DELETE CASCADE,
  item TEXT NOT NULL,
  digest TEXT NOT NULL,
  installed BIGINT NOT NULL,
  batch_id BIGINT NOT NULL,
  PRIMARY KEY (unit_id, item)
);
CREATE TABLE batches (
  id {id},
  kind TEXT NOT NULL,
  grp TEXT NOT NULL,
  created BIGINT NOT NULL,
  finished BIGINT,
  document TEXT NOT NULL DEFAULT '',
  options TEXT NOT NULL DEFAULT '',
  config_view TEXT NOT NULL DEFAULT '',
  owner_seen BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE batch_files (
  batch_id BIGINT NOT NULL REFERENCES batches(id) ON DELETE CASCADE,
  item TEXT NOT NULL,
  position BIGINT NOT NULL,
  digest TEXT NOT NULL,
  content {blob} NOT NULL,
  PRIMARY KEY (batch_id, item)
);
CREATE TABLE batch_units (
  batch_id BIGINT NOT NULL REFERENCES batches(id) ON DELETE CASCADE,
  unit_id BIGINT NOT NULL REFERENCES units(id) ON DELETE CASCADE,
  state TEXT NOT NULL,
  attempts BIGINT NOT NULL DEFAULT 0,
  reason TEXT NOT NULL DEFAULT '',
  updated BIGINT NOT NULL,
  next_try BIGINT NOT NULL DEFAULT 0,
  sent TEXT NOT NULL DEFAULT '',
  bytes BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (batch_id, unit_id)
);
CREATE INDEX batch_units_waiting ON batch_units (state, next_try);
CREATE TABLE group_config (
  grp TEXT PRIMARY KEY,
  batch_id BIGINT NOT NULL,
  digest TEXT NOT NULL,
  set_at BIGINT NOT NULL
);
)"},
    {2, "users of the web page and their sessions", R"(
CREATE TABLE web_users (
  name TEXT PRIMARY KEY,
  role TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  created BIGINT NOT NULL
);
CREATE TABLE web_sessions (
  token_digest TEXT PRIMARY KEY,
  user_name TEXT NOT NULL REFERENCES web_users(name) ON DELETE CASCADE,
  created BIGINT NOT NULL,
  seen BIGINT NOT NULL
);
CREATE INDEX web_sessions_by_user ON web_sessions (user_name);
)"},
};

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

const std::vector<migration>& migrations() { return steps; }

int latest_version() { return steps.back().version; }

std::string statements_for(const migration& step, sql::engine engine) {
  std::string text = step.statements;
  const bool sqlite = engine == sql::engine::sqlite;
  replace_all(text, "{id}", sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY");
  replace_all(text, "{blob}", sqlite ? "BLOB" : "BYTEA");
  return text;
}

int schema_version(sql::connection& db) {
  db.execute_script("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
  const sql::rows rows = db.query("SELECT MAX(version) FROM schema_version");
  return rows.empty() ? 0 : static_cast<int>(sql::as_int(rows[0][0]));
}

int migrate(sql::connection& db) {
  sql::transaction t(db);
  db.lock_schema();
  int version = schema_version(db);
  if (version > latest_version()) {
    throw std::runtime_error("the store has schema version " + std::to_string(version) + "; this program knows up to " +
                             std::to_string(latest_version()));
  }
  for (const migration& step : steps) {
    if (step.version <= version) continue;
    db.execute_script(statements_for(step, db.kind()));
    db.execute("INSERT INTO schema_version (version) VALUES (?)", {std::int64_t{step.version}});
    version = step.version;
  }
  t.commit();
  return version;
}

}  // namespace fleet::schema
