#pragma once
// The upload manager: the daemon's one place where named items are read
// out of the unit or written into it. Other managers register their items
// (item_registration); the TCP stream service on port 49152 and the
// file-transfer server reach them through open_for_reading and apply.
// Received files are applied on the main queue: ordinary items go to their
// owners, an application package replaces program files and ends the daemon.

#include <chrono>
#include <string>

#include "core/manager.h"
#include "core/work.h"
#include "upload/item_registry.h"
#include "upload/received_file.h"
#include "upload/stream_service.h"

namespace kvnd {

class upload_manager : public manager_impl<upload_manager, manager> {
 public:
  // Applies the files of one upload, in order, on the main queue; when it
  // goes it deletes the temporary files it still holds and flushes the
  // file systems.
  class apply_files final : public work {
   public:
    explicit apply_files(received_list files) : files_(std::move(files)) {}
    ~apply_files() override;
    void run() override;

   private:
    // An application package: checked whole, then written, then the
    // daemon ends so that the new programs run. A package that fails its
    // check is refused with an event and changes nothing.
    void install(const upload_manager& uploads);

    received_list files_;
  };

  upload_manager() = default;

  // Main thread: see item_registry.
  bool register_item(std::string pattern, item_callback callback, void* context);
  bool unregister_item(const std::string& pattern, item_callback callback, void* context);

  // Main thread. The named item's content, positioned at its start: the
  // file its callback supplied, else the file whose path it named, opened
  // read-only (posix::error when that fails). "invalid name" when no item
  // matches or the item refuses.
  io::binary::file_stream open_for_reading(const std::string& name);

  // Any thread: queues an apply_files item owning files.
  static void apply(received_list files);

  // Replaces the file at path with a copy of the received file at source,
  // so that a power cut leaves the old file or the new one.
  static void store(const std::string& source, const std::string& path);

 protected:
  // Parameters, both with a built-in default for units whose files lack
  // them: UPLOAD-TIMEOUT (seconds a connection may wait for its client,
  // default 60), APPLICATION-ROOT (prefix of the directories application
  // packages install into, default empty: the manifest's directories as
  // they stand).
  static constexpr int default_timeout_seconds = 60;
  void on_load(const config_arg& arg) override;
  void on_check(const config_arg& arg) const override { read_settings(arg.params); }
  void on_start() override;
  void on_stop() override;

 private:
  struct settings {
    std::chrono::seconds timeout;
    std::string application_root;
  };
  static settings read_settings(const parameter_set& params);

  // Hands one received file to the item its name matches; names that
  // match none are dropped.
  void apply_item(received_file& file);

  item_registry items_;
  std::chrono::seconds timeout_{default_timeout_seconds};
  std::string application_root_;
  stream_service service_;
};

}  // namespace kvnd
