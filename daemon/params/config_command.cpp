#include "daemon/params/config_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/io/replace_file.h"
#include "common/mcmd/catalogue.h"
#include "common/posix/error.h"
#include "daemon/core/event.h"
#include "daemon/core/system_actions.h"
#include "daemon/core/work_queue.h"

namespace kvnd {

namespace {

enum operation : std::uint32_t { op_save = 0, op_revert = 1, op_factory_reset = 2 };

// Where the unit keeps its files: the root file's to say, never a received
// parameter file's, which would otherwise make the daemon write (as the
// superuser) wherever an upload names.
constexpr std::string_view root_locations[] = {
    "ACTIVE-CONFIG", "APPLICATION-ROOT", "CONFIG-ROOT",        "COORDINATED-AREA-MAP", "DEFAULT-CONFIG",
    "LOG-FILE-PATH", "NTP-CONFIG-PATH",  "SHORELINE-MAP-DATA", "SHORELINE-MAP-INDEX",  "TRACKING-FILE-PATH",
};

void refuse_root_locations(const parameter_set& received) {
  received.for_each([](const std::string& name, const param::entry&) {
    for (const std::string_view location : root_locations) {
      if (name == location) throw std::runtime_error(name + " is set by the root parameter file only");
    }
  });
}

// An empty service area table and an empty coordinated area map.
constexpr std::string_view empty_service_areas{"#sam1\0", 6};
// The explicit length keeps the zero bytes, which a view built from the bare literal would cut
// off: three letters, one 0x01 and five zeros make 9.
constexpr std::string_view empty_coordinated_areas{"CAM\x01\0\0\0\0\0", 9};

void remove_file(const std::string& path) {
  // A file that is already gone counts as removed, so a reset can be repeated.
  if (::unlink(path.c_str()) < 0 && errno != ENOENT) posix::throw_errno();
}

// Removes the files whose path starts with prefix (a directory part and the
// start of a file name), by listing the directory.
void remove_files_starting_with(const std::string& prefix) {
  namespace fs = std::filesystem;
  const auto slash = prefix.rfind('/');
  const fs::path directory = slash == std::string::npos ? fs::path(".") : fs::path(prefix.substr(0, slash + 1));
  const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  std::error_code listing;
  // The error_code form yields an empty range when the directory cannot be opened, so nothing is
  // removed and nothing is thrown.
  for (const auto& item : fs::directory_iterator(directory, listing)) {
    if (item.path().filename().string().starts_with(start)) remove_file(item.path().string());
  }
}

void save_into(manager& root, parameter_set& into) {
  transition(root, lifecycle::saving, lifecycle::running, [&] { root.save(into); });
}

}  // namespace

void save_configuration(configuration& config, manager& root) {
  // Values from the previous save must go first, or parameters the managers no longer write would
  // be stored again.
  config.active.clear();
  save_into(root, config.active);
  if (!config.active.write_file(config.active_path)) {
    throw std::runtime_error("unable to write configuration file '" + config.active_path + "'");
  }
  log_event(severity::informational, category::config, "Configuration saved.");
}

void refuse_unusable_saved_configuration(configuration& config, manager& root) {
  try {
    root.check({config.active, true});
  } catch (const std::exception& failure) {
    // A fresh set with the same parent holds no values of its own, so lookups fall through to the
    // defaults.
    config.active = parameter_set(config.active.parent());
    log_event(severity::major, category::config, std::string("Saved configuration refused: ") + failure.what());
  }
}

config_command::config_command(configuration& config, manager& root, std::string admin_password)
    : config_(config),
      root_(root),
      admin_password_(std::move(admin_password)),
      handlers_(*this, {{multicommand::code::configuration, &config_command::on_command}}) {}

void config_command::on_command(multicommand::request& rq, multicommand::response&) {
  switch (rq.payload.read<std::uint32_t>()) {
    case op_save:
      save();
      break;
    case op_revert:
      revert();
      break;
    case op_factory_reset: {
      const bool database = rq.payload.read<bool>();
      const bool flash = rq.payload.read<bool>();
      if (flash) {
        schedule_flash_reset(database);
      } else {
        reset_to_defaults();
      }
      break;
    }
    default:
      break;
  }
}

void config_command::save_into(parameter_set& into) { kvnd::save_into(root_, into); }

void config_command::reload_with(const parameter_set& params) {
  // The check runs outside the transition, so a refusal throws while the tree is still running
  // with its old values.
  root_.check({params, false});
  transition(root_, lifecycle::reloading, lifecycle::running, [&] { root_.reload({params, false}); });
}

void config_command::save() { save_configuration(config_, root_); }

void config_command::revert() {
  // A stored file that does not read leaves the running configuration and
  // the active set as they are.
  parameter_set stored(&config_.defaults);
  stored.read_file(config_.active_path);
  // The active set is touched only after the file has been read and checked in a separate set; a
  // second read then fills it.
  root_.check({stored, false});
  config_.active.clear();
  config_.active.read_file(config_.active_path);
  reload_with(config_.active);
}

void config_command::reset_to_defaults() {
  config_.active.clear();
  reload_with(config_.defaults);
  log_event(severity::informational, category::system, "Active configuration reset to factory defaults");
}

void config_command::schedule_flash_reset(bool database) {
  main_queue().post(make_one_use([this, database] {
    try {
      reset_flash(database);
    } catch (const std::exception& failure) {
      // The daemon goes on with its configuration as it was.
      log_event(severity::critical, category::system, failure.what());
    }
  }));
}

void config_command::reset_flash(bool database) {
  parameter_set root;
  if (!root.read_file(config_.root_path)) throw std::runtime_error("Cannot continue, unable to open root param file!");
  const std::string active_path = root.get_text("ACTIVE-CONFIG");
  const std::string area_map = root.get_text("COORDINATED-AREA-MAP");
  const std::string config_root = root.get_text("CONFIG-ROOT");

  // Set before the process ends, so that the restarted unit has it.
  if (system_actions::change_password("admin", admin_password_) != 0) {
    log_event(severity::critical, category::system, "Admin password change failed!");
  }
  if (database) {
    io::replace_file(config_root + "service-areas", empty_service_areas);
    io::replace_file(area_map, empty_coordinated_areas);
    remove_file(active_path);
    remove_files_starting_with(config_root + "modem-config-");
    remove_files_starting_with(config_root + "service-bounds-");
    log_event(severity::warning, category::system, "Flash configuration & service database reset to factory defaults.");
  } else {
    remove_file(active_path);
    log_event(severity::warning, category::system, "Flash configuration reset to factory defaults.");
  }
  system_actions::exit_process(0);
}

void config_command::apply_file(const std::string& path, bool store) {
  parameter_set received(&config_.defaults);
  received.read_received_file(path);
  refuse_root_locations(received);
  reload_with(received);
  if (store) io::replace_file_from(config_.active_path, path);
}

io::binary::file_stream config_command::save_to_temporary() {
  char name[] = "/tmp/paramfile.XXXXXX";
  io::binary::file_stream file(posix::check(::mkostemp(name, O_CLOEXEC)));
  ::unlink(name);  // gone once the descriptor is closed
  parameter_set running;
  save_into(running);
  const std::string text = running.file_text();
  file.write(text.data(), text.size());
  file.seek(0);
  return file;
}

bool config_command::flash_item(item_transfer& transfer) {
  if (transfer.reading) {
    // Only the path is handed over, so a download shows the last stored state, without unsaved
    // changes.
    transfer.path = config_.active_path;
  } else {
    apply_file(transfer.path, true);
  }
  return true;
}

bool config_command::active_item(item_transfer& transfer) {
  if (transfer.reading) {
    transfer.file = save_to_temporary();
  } else {
    apply_file(transfer.path, false);
  }
  return true;
}

}  // namespace kvnd
