#pragma once
// The upload manager: the daemon's one place where named items are read
// out of the unit or written into it. Other managers register their items
// (item_registration); the TCP stream service on port 49152 and the
// file-transfer server reach them through open_for_reading and apply.
// Received uploads are applied one after another by the upload applier
// (upload_applier.h): the items of the service database as one set that a
// restart finds whole, the others on the main queue, an application package
// by replacing program files and ending the daemon. What became of each
// upload can be asked (upload_outcomes.h).

#include <chrono>
#include <memory>
#include <string>

#include "common/net/address.h"
#include "daemon/core/manager.h"
#include "daemon/mcmd/handler_impl.h"
#include "daemon/upload/application_key.h"
#include "daemon/upload/item_registry.h"
#include "daemon/upload/received_file.h"
#include "daemon/upload/stream_service.h"
#include "daemon/upload/upload_applier.h"
#include "daemon/upload/upload_outcomes.h"

namespace kvnd {

// Where an upload came from.
struct upload_origin {
  net::ipv4 source;
  upload_outcome::way by = upload_outcome::stream_service;
};

class upload_manager : public manager_impl<upload_manager, manager> {
 public:
  upload_manager();

  // Main thread: see item_registry.
  bool register_item(std::string pattern, item_callback callback, void* context, stage_factory stage = nullptr);
  bool unregister_item(const std::string& pattern, item_callback callback, void* context);
  const item_registry::entry* find_item(const std::string& name) const { return items_.find(name); }

  // Main thread. The named item's content, positioned at its start: the
  // file its callback supplied, else the file whose path it named, opened
  // read-only (posix::error when that fails). "invalid name" when no item
  // matches or the item refuses.
  io::binary::file_stream open_for_reading(const std::string& name);

  // Any thread: the files of one upload named name (the names of its
  // transfers), to be applied after those before it.
  static void apply(const upload_origin& from, std::string name, received_list files);
  // Any thread: a package ("pack", or "lzma" of announced compressed bytes)
  // received whole, to be unpacked and applied.
  static void apply_package(const upload_origin& from, std::string name, received_file package,
                            std::uint32_t announced);

  // Replaces the file at path with a copy of the received file at source,
  // so that a power cut leaves the old file or the new one.
  static void store(const std::string& source, const std::string& path);

  // Main thread, for the applier. Hands one received file to an item
  // without stages; names that match none are dropped.
  void apply_item(const received_file& file);
  // An application package: checked whole, then written, then the daemon
  // ends so that the new programs run (kvnd::terminate). A package that
  // fails its check is refused with an event and changes nothing: its
  // reason is returned.
  std::string install(received_list& files);

  upload_outcomes& outcomes() { return outcomes_; }

 protected:
  // Parameters, both with a built-in default for units whose files lack
  // them: UPLOAD-TIMEOUT (seconds a connection may wait for its client,
  // default 60), APPLICATION-ROOT (prefix of the directories application
  // packages install into, default empty: the manifest's directories as
  // they stand), APPLICATION-KEY (the PEM file of the Ed25519 public key
  // that must have signed an application package, default empty: packages
  // install unsigned, with a warning; a key that cannot be read refuses the
  // configuration). CONFIG-ROOT and COORDINATED-AREA-MAP say where the service
  // database lies: at the first load a set of its files that a stop
  // interrupted is finished, and what interrupted stores left is removed.
  static constexpr int default_timeout_seconds = 60;
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override { read_settings(arg.params); }
  void on_start() override;
  void on_stop() override;

 private:
  struct settings {
    std::chrono::seconds timeout;
    std::string application_root;
    std::shared_ptr<const application_key> key;
  };
  static settings read_settings(const parameter_set& params);
  void recover_service_database(const parameter_set& params);
  void on_read_outcomes(multicommand::request& rq, multicommand::response& rs);

  item_registry items_;
  std::chrono::seconds timeout_{default_timeout_seconds};
  std::string application_root_;
  std::shared_ptr<const application_key> application_key_;
  stream_service service_;
  upload_outcomes outcomes_;
  upload_applier applier_{outcomes_};
  multicommand::handler_impl<upload_manager> handlers_;
};

}  // namespace kvnd
