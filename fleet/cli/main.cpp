// tarv-fleet: watches and updates every unit of a fleet. Its commands are in
// *_commands.cpp, its options in options.cpp; the work is the core's.

#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/version/program_version.h"
#include "editor/transfer/transfer_failure.h"
#include "fleet/cli/commands.h"
#include "fleet/store/sql.h"

namespace {

using namespace fleet::cli;

const char* const default_store = "/var/lib/tarv-fleet/fleet.db";
const char* const default_configuration = "/etc/tarv-fleet.conf";

using command_function = std::function<int(const context&)>;

// Built on the first call and kept for the life of the process. run() compares find() with end(),
// which works because both calls return the same map.
const std::map<std::string, command_function>& command_table() {
  static const std::map<std::string, command_function> table = {
      {"init", init_command},       {"add", add_command},
      {"remove", remove_command},   {"import", import_command},
      {"scan", scan_command},       {"units", units_command},
      {"status", status_command},   {"unit", unit_command},
      {"alarms", alarms_command},   {"ack", ack_command},
      {"events", events_command},   {"push", push_command},
      {"fetch", fetch_command},     {"batches", batches_command},
      {"batch", batch_command},     {"compliance", compliance_command},
      {"collect", collect_command}, {"run", run_command},
      {"prune", prune_command},     {"web", web_command},
      {"user", user_command},
  };
  return table;
}

int failed(const std::string& text, int status) {
  std::cerr << "tarv-fleet: " << text << "\n";
  return status;
}

// Version, help and the command's name are dealt with before the configuration file is read, so a
// broken file cannot keep the usage text from being shown.
int run(const std::vector<std::string>& arguments) {
  options given = parse_options(arguments);
  if (given.has("version")) {
    std::cout << "tarv-fleet " << tarv::program_version << "\n";
    return exit_done;
  }
  if (given.has("help") || given.command.empty() || given.command == "help") {
    std::cout << usage_text;
    // A bare call prints the same text as --help but counts as wrong arguments: status 2 instead
    // of 0.
    return given.command.empty() && !given.has("help") ? exit_usage : exit_done;
  }
  const auto command = command_table().find(given.command);
  if (command == command_table().end()) throw usage_error("unknown command " + given.command);
  const auto named = given.value("config");
  read_configuration_file(given, named.value_or(default_configuration), named.has_value());
  const char* from_environment = std::getenv("TARV_FLEET_STORE");
  // The file's store is already among the option values here, so the order is command line,
  // configuration file, TARV_FLEET_STORE, built-in path. A variable that is set but empty still
  // counts as given.
  const std::string location =
      given.value("store").value_or(from_environment != nullptr ? from_environment : default_store);
  watch_for_interruption();
  // The context refers to the local options object, so it must not outlive this call.
  return command->second(context{given, location, given.has("json")});
}

}  // namespace

// Maps exceptions to exit statuses. The handlers are tried in order, so the specific types have to
// stand before std::exception, which would otherwise take them all. Only a usage_error prints the
// usage text again.
int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const usage_error& e) {
    std::cerr << "tarv-fleet: " << e.what() << "\n" << fleet::cli::usage_text;
    return exit_usage;
  } catch (const std::invalid_argument& e) {
    return failed(e.what(), exit_usage);
  } catch (const fleet::sql::error& e) {
    return failed(std::string("store: ") + e.what(), exit_store);
  } catch (const std::exception&) {
    const editor::failure_description d = editor::describe_failure(std::current_exception());
    std::string text;
    // Joins the texts with ": " between them, so two texts "a" and "b" print as "a: b".
    for (const auto& t : d.texts) text += (text.empty() ? "" : ": ") + t;
    return failed(text, d.kind == editor::failure_kind::local_file ? exit_local_file : exit_failed);
  }
}
