/*
 * Moves named items into and out of the unit through callbacks that their owners register. For
 * writing, apply() queues an apply_files item, whose run() either installs the whole list as an
 * application package or passes the files one by one to apply_item(). For reading,
 * open_for_reading() asks the matching callback for an open file or a path. The settings taken in
 * on_load() must be in place before on_start() hands the timeout to the stream service.
 */
#include "upload/upload_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "core/event.h"
#include "core/terminate.h"
#include "core/work_queue.h"
#include "io/replace_file.h"
#include "param/parameter_set.h"
#include "upload/application_update.h"

namespace kvnd {

upload_manager::apply_files::~apply_files() {
  // The temporary files go first, so that the sync covers their removal too.
  files_.clear();
  ::sync();
}

void upload_manager::apply_files::run() {
  upload_manager* uploads = upload_manager::instance();
  if (files_.empty() || uploads == nullptr) return;
  if (is_application_package(files_)) {
    install(*uploads);
    return;
  }
  for (received_file& file : files_) {
    try {
      uploads->apply_item(file);
    } catch (const std::exception& failure) {
      // Refused: the item keeps what it had, the other items of the list
      // are still applied, and the unit runs on.
      log_event(severity::major, category::config, file.name() + ": " + failure.what());
    }
  }
}

void upload_manager::apply_files::install(const upload_manager& uploads) {
  manifest entries;
  try {
    entries = check_application(files_);
  } catch (const std::exception& failure) {
    // Nothing was written: the running programs stay.
    log_event(severity::critical, category::system, failure.what());
    return;
  }
  install_application(files_, entries, uploads.application_root_);
  stop_replaced_programs();
  // run() calls install() outside its per-item try block, so this leaves run() as well.
  throw terminate{};  // the new programs run when the daemon is started again
}

bool upload_manager::register_item(std::string pattern, item_callback callback, void* context) {
  return items_.add(std::move(pattern), callback, context);
}

bool upload_manager::unregister_item(const std::string& pattern, item_callback callback, void* context) {
  return items_.remove(pattern, callback, context);
}

io::binary::file_stream upload_manager::open_for_reading(const std::string& name) {
  const item_registry::entry* item = items_.find(name);
  // true asks for a read out of the unit, where apply_item() passes false; path and file start
  // empty for the callback to fill in.
  item_transfer transfer{true, name, {}, {}};
  if (item == nullptr || !item->callback(item->context, transfer)) throw std::runtime_error("invalid name");
  if (transfer.file.is_open()) return std::move(transfer.file);
  return io::binary::file_stream(transfer.path, O_RDONLY);
}

void upload_manager::apply(received_list files) { main_queue().post(*new apply_files(std::move(files))); }

void upload_manager::store(const std::string& source, const std::string& path) {
  // The order turns round here: the destination comes first.
  io::replace_file_from(path, source);
}

void upload_manager::apply_item(received_file& file) {
  const item_registry::entry* item = items_.find(file.name());
  if (item == nullptr) return;
  // Only the open file moves into the transfer. The received_file keeps its path, so its discard()
  // still unlinks the temporary file.
  item_transfer transfer{false, file.name(), file.path(), std::move(file.file())};
  item->callback(item->context, transfer);
}

upload_manager::settings upload_manager::read_settings(const parameter_set& params) {
  const int timeout = params.get_int_or("UPLOAD-TIMEOUT", default_timeout_seconds);
  if (timeout <= 0) throw std::runtime_error("UPLOAD-TIMEOUT must be a positive number of seconds");
  return {std::chrono::seconds(timeout), params.get_text_or("APPLICATION-ROOT", "")};
}

void upload_manager::on_load(const config_arg& arg) {
  // Both values are read before either member changes, so a refused timeout, such as 0, leaves the
  // former settings whole.
  settings s = read_settings(arg.params);
  timeout_ = s.timeout;
  application_root_ = std::move(s.application_root);
}

// The listening thread keeps its own copy of the timeout, so a later on_load() alone does not
// change a running service.
void upload_manager::on_start() { service_.start(timeout_); }

void upload_manager::on_stop() { service_.stop(); }

}  // namespace kvnd
