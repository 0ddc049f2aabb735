#pragma once
// tarv-fleet's commands, one function each: they read their options, call
// the core, print for people or as JSON, and return the exit status.

#include <string>

#include <optional>

#include "fleet/cli/options.h"
#include "fleet/collector/collector.h"
#include "fleet/web/web_settings.h"

namespace fleet::cli {

enum exit_status : int {
  exit_done = 0,
  exit_failed = 1,
  exit_usage = 2,
  exit_local_file = 3,
  exit_store = 4,
  exit_units_failed = 5,
  exit_units_waiting = 6,
  exit_interrupted = 9,
  exit_findings = 10,
};

struct context {
  const options& given;
  std::string store_location;
  bool json = false;
};

// Ctrl-C and SIGTERM: set, and the long commands end at their next chance.
bool interrupted();
void watch_for_interruption();

int init_command(const context& c);
int add_command(const context& c);
int remove_command(const context& c);
int import_command(const context& c);
int scan_command(const context& c);
int units_command(const context& c);

int status_command(const context& c);
int unit_command(const context& c);
int alarms_command(const context& c);
int ack_command(const context& c);
int events_command(const context& c);

int push_command(const context& c);
int fetch_command(const context& c);
int batches_command(const context& c);
int batch_command(const context& c);
int compliance_command(const context& c);

int web_command(const context& c);
int user_command(const context& c);

int collect_command(const context& c);
int run_command(const context& c);
int prune_command(const context& c);

// The web page's settings, when the options ask for it (--http).
std::optional<web::web_settings> web_settings_of(const options& given);

// The service's settings from the options (and configuration file).
collector::collector_settings collector_settings_of(const options& given);

// Times as the command line takes them (editor::parse_utc_time); usage_error
// otherwise.
std::int64_t time_option(const options& given, const std::string& name);
// "2024-05-01 12:30:15" UTC; "-" for 0.
std::string utc_text(std::int64_t seconds);

}  // namespace fleet::cli
