#pragma once
// The configuration operations on the running daemon: save, revert to the
// stored configuration, reset to factory defaults (also of the flash), and
// applying a received parameter file. Command 0xE3 reaches them from the
// network. Used on the main thread only.

#include <string>

#include "common/io/file_stream.h"
#include "daemon/core/manager.h"
#include "daemon/mcmd/handler_impl.h"
#include "daemon/params/configuration.h"
#include "daemon/upload/item_registry.h"

namespace kvnd {

// Clears the active set, saves the tree under root into it and writes the
// active file; logs "Configuration saved.".
void save_configuration(configuration& config, manager& root);

// Before the tree first loads: a saved (active) configuration that the
// managers would not take, as a file damaged on the storage may hold, is
// refused whole with a Major event "Saved configuration refused: <reason>",
// and the unit starts on its defaults. The file stays until the next save.
void refuse_unusable_saved_configuration(configuration& config, manager& root);

class config_command {
 public:
  // root is the manager tree's root; admin_password is what the factory
  // reset sets the administrator's password to.
  config_command(configuration& config, manager& root, std::string admin_password);

  // Clears the active set, saves the tree into it and writes the active file.
  void save();
  // Re-reads the active file and reloads the tree with it.
  void revert();
  // Reloads the tree with the factory defaults (the active file is kept).
  void reset_to_defaults();
  // Queues the factory reset of the flash, which runs after the reply went
  // out and ends the process.
  void schedule_flash_reset(bool database);

  // Reloads the tree with the parameter file at path (on top of the
  // defaults); with store, it then becomes the active file. Every value the
  // managers would take is checked first: a file that fails is refused
  // before any manager or file changes. So is a file that sets one of the
  // locations the root file holds (CONFIG-ROOT, LOG-FILE-PATH,
  // NTP-CONFIG-PATH, ...): "<NAME> is set by the root parameter file only".
  void apply_file(const std::string& path, bool store);
  // The running configuration saved into an unlinked temporary file,
  // positioned at its start.
  io::binary::file_stream save_to_temporary();

  // The configuration transfer items. "flash": the active file is
  // downloaded; an upload is applied and becomes the active file.
  // "active": the running configuration is downloaded; an upload is applied
  // without being stored.
  bool flash_item(item_transfer& transfer);
  bool active_item(item_transfer& transfer);

 private:
  void on_command(multicommand::request& rq, multicommand::response& rs);
  void reset_flash(bool database);
  void save_into(parameter_set& into);
  void reload_with(const parameter_set& params);

  configuration& config_;
  manager& root_;
  std::string admin_password_;
  multicommand::handler_impl<config_command> handlers_;
};

}  // namespace kvnd
