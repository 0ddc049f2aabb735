// init, add, remove, import, scan, units.

#include <ctime>
#include <iomanip>
#include <iostream>

#include "fleet/cli/commands.h"
#include "fleet/core/core_json.h"
#include "fleet/store/schema.h"

namespace fleet::cli {

namespace {

std::int64_t wall_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Widths pad but do not cut: a name of 20 characters or more runs into the next column. setw holds
// for one field only, so each needs its own, while left stays set on the stream.
void print_units(const std::vector<unit_entry>& units) {
  std::cout << std::left << std::setw(20) << "NAME" << std::setw(20) << "VESSEL" << std::setw(12) << "GROUP"
            << std::setw(16) << "ADDRESS" << std::setw(6) << "LINK"
            << "INTERVAL\n";
  for (const auto& u : units) {
    std::cout << std::left << std::setw(20) << u.name << std::setw(20) << u.vessel << std::setw(12) << u.group
              << std::setw(16) << u.address << std::setw(6) << link_name(u.link)
              << (u.interval_s == 0 ? std::string("default") : std::to_string(u.interval_s) + " s") << "\n";
  }
}

}  // namespace

// Has no creation step of its own: the store is opened first, and the version printed is then read
// from the open database.
int init_command(const context& c) {
  store s(c.store_location);
  const int version = schema::schema_version(s.db());
  const std::string shown = sql::shown_location(c.store_location);
  if (c.json) {
    std::cout << nlohmann::json{{"store", shown}, {"schema", version}}.dump() << "\n";
  } else {
    std::cout << "store " << shown << " at schema version " << version << "\n";
  }
  return exit_done;
}

// The word count, link and interval are checked before the store is opened, so a usage error
// leaves it untouched. An interval of 0 stands for the default, as print_units() shows it. What is
// printed is the entry that add_unit() returned, not the one built here.
int add_command(const context& c) {
  if (c.given.words.size() != 2) throw usage_error("add NAME ADDRESS");
  unit_entry u;
  u.name = c.given.words[0];
  u.address = c.given.words[1];
  u.vessel = c.given.value("vessel").value_or("");
  u.group = c.given.value("group").value_or("");
  if (const auto link = c.given.value("link")) {
    const auto parsed = parse_link(*link);
    if (!parsed) throw usage_error("--link is lan or wan, not \"" + *link + "\"");
    u.link = *parsed;
  }
  u.interval_s = c.given.number("interval").value_or(0);
  store s(c.store_location);
  const unit_entry added = core::add_unit(s, u, wall_now());
  if (c.json) {
    std::cout << nlohmann::json(added).dump() << "\n";
  } else {
    std::cout << "added " << added.name << " (" << added.address << ", " << link_name(added.link) << ")\n";
  }
  return exit_done;
}

// An unknown name is reported on standard error and ends in exit_failed. With --json a successful
// removal prints nothing, so scripts have to go by the exit status.
int remove_command(const context& c) {
  if (c.given.words.size() != 1) throw usage_error("remove NAME");
  store s(c.store_location);
  if (!s.remove_unit(c.given.words[0])) {
    std::cerr << "tarv-fleet: no unit named " << c.given.words[0] << "\n";
    return exit_failed;
  }
  if (!c.json) std::cout << "removed " << c.given.words[0] << "\n";
  return exit_done;
}

// One refused line is enough for exit_failed, even when others were taken: 3 added and 1 refused
// still returns 1. The refusals go to standard error in both modes, which keeps the JSON on
// standard output parseable.
int import_command(const context& c) {
  if (c.given.words.size() != 1) throw usage_error("import FILE");
  store s(c.store_location);
  const core::import_result r = core::import_units(s, c.given.words[0], wall_now());
  if (c.json) {
    std::cout << nlohmann::json(r).dump() << "\n";
  } else {
    std::cout << r.added << " added, " << r.updated << " updated, " << r.refused.size() << " refused\n";
  }
  for (const auto& line : r.refused) std::cerr << "tarv-fleet: " << c.given.words[0] << ": " << line << "\n";
  return r.refused.empty() ? exit_done : exit_failed;
}

// --wait is in seconds and the core takes milliseconds, so the default of 2 becomes 2000. Without
// --group the group passed on is "lan". The closing count goes to standard error so that standard
// output holds nothing but tab-separated rows. No answer at all is still exit_done.
int scan_command(const context& c) {
  const long long wait_s = c.given.number("wait").value_or(2);
  store s(c.store_location);
  const core::scan_result r =
      core::scan(s, static_cast<int>(wait_s * 1000), c.given.value("group").value_or("lan"), wall_now());
  if (c.json) {
    std::cout << nlohmann::json(r).dump() << "\n";
    return exit_done;
  }
  for (const auto& f : r.units) {
    std::cout << f.name << "\t" << f.hardware << "\t" << f.address << "\t" << f.version << "\t"
              << (f.added ? "added" : "known") << "\n";
  }
  std::cerr << "tarv-fleet: " << r.units.size() << " units answered\n";
  return exit_done;
}

// Words after the command go into the filter as unit names, beside the optional group; without
// --group the filter's group stays unset.
int units_command(const context& c) {
  store s(c.store_location);
  unit_filter f;
  f.group = c.given.value("group");
  f.names = c.given.words;
  const auto units = s.units(f);
  if (c.json) {
    std::cout << nlohmann::json(units).dump() << "\n";
  } else {
    print_units(units);
  }
  return exit_done;
}

}  // namespace fleet::cli
