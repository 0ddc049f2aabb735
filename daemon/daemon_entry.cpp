#include "daemon/daemon_entry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "daemon/core/build_info.h"
#include "daemon/core/event.h"
#include "daemon/core/stop_signals.h"
#include "daemon/core/terminate.h"
#include "daemon/core/work_queue.h"
#include "daemon/logs/log_manager.h"
#include "daemon/params/config_command.h"
#include "daemon/params/configuration.h"
#include "daemon/params/factory_settings.h"
#include "daemon/system/system_manager.h"
#include "daemon/upload/item_registration.h"

namespace kvnd {

namespace {

const char* root_file() {
  const char* path = std::getenv("TARVD_CONFIG_PATH");
  return path != nullptr ? path : "/etc/tarvd.conf";
}

// A failure that ends the daemon: on standard error always, and as a
// Critical event when the event log is there to take it.
void report_fatal(const char* text) {
  std::fprintf(stderr, "tarvd: %s\n", text);
  const log_manager* log = log_manager::instance();
  if (log == nullptr || !log->events().is_open()) return;
  try {
    log_event(severity::critical, category::system, text);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tarvd: cannot record the event: %s\n", failure.what());
  }
}

// Stops and unloads the tree as far as its state asks; failures are
// reported and the shut-down goes on.
void shut_down(manager& root) {
  try {
    if (root.state() >= lifecycle::running) {
      transition(root, lifecycle::stopping, lifecycle::loaded, [&] { root.stop(); });
    }
  } catch (const std::exception& failure) {
    report_fatal(failure.what());
  }
  try {
    if (root.state() >= lifecycle::loaded) {
      transition(root, lifecycle::unloading, lifecycle::unloaded, [&] { root.unload(); });
    }
  } catch (const std::exception& failure) {
    report_fatal(failure.what());
  }
}

// The daemon's life from its configuration to the end of the main queue.
// Failures before the tree exists reach the caller; after that every way out
// passes through the orderly shut-down.
void run(configuration& config) {
  config.load(root_file());
  auto root = std::make_unique<system_manager>(config);
  // From here on SIGTERM and SIGINT take the orderly shut-down below; the
  // handlers go before the root and its watcher.
  const stop_signals signals(watcher());
  config_command configuration_command(config, *root, factory::admin_password);
  // Unregistered when they go, after the shut-down and before the root.
  const auto flash_item = item_registration::bind<&config_command::flash_item>("flash", configuration_command);
  const auto active_item = item_registration::bind<&config_command::active_item>("active", configuration_command);
  try {
    refuse_unusable_saved_configuration(config, *root);
    transition(*root, lifecycle::loading, lifecycle::loaded, [&] { root->load({config.active, true}); });
    transition(*root, lifecycle::starting, lifecycle::running, [&] { root->start(); });
    log_event(severity::informational, category::system, "Started.");
    main_queue().run();
  } catch (const terminate&) {
  } catch (const std::exception& failure) {
    report_fatal(failure.what());
  } catch (...) {
    shut_down(*root);
    throw;  // not ours to absorb: the process ends abnormally
  }
  shut_down(*root);
}

const char usage_text[] =
    "Usage: tarvd [--version | --help]\n"
    "The TARV unit's daemon: runs in the foreground until it is stopped. It reads\n"
    "its root parameter file from TARVD_CONFIG_PATH (default /etc/tarvd.conf).\n"
    "\n"
    "  --version  print the version block and exit\n"
    "  --help     print this text and exit\n"
    "\n"
    "Either is taken only as the one argument; other arguments are ignored.\n";

}  // namespace

int daemon_main(int argc, char** argv) {
  // Exactly one argument, as with --version: any other command line starts
  // the daemon as before.
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::fputs(build::version_block().c_str(), stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(usage_text, stdout);
    return 0;
  }
  configuration config;
  try {
    run(config);
  } catch (const terminate&) {
  } catch (const std::exception& failure) {
    report_fatal(failure.what());
  }
  config.clear();
  return 0;
}

}  // namespace kvnd
