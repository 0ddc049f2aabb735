/*
 * Reads named items out through their registered callbacks and queues received uploads for the
 * applier, which comes back here for plain items and application packages. The static apply and
 * apply_package find the manager through instance(), open a record in outcomes_ and post a job
 * that carries the record's sequence number, so that later steps can report against it. Both the
 * check and the load of a configuration go through read_settings, so they accept the same
 * parameters. The first load also recovers the service database.
 */
#include "daemon/upload/upload_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "common/io/replace_file.h"
#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "daemon/core/event.h"
#include "daemon/core/terminate.h"
#include "daemon/upload/application_update.h"
#include "daemon/upload/staged_files.h"

namespace kvnd {

namespace {

// The empty test is needed because all_of is true of an empty range: "modem-config-" without a
// number would match. isdigit is undefined for negative values, hence the cast.
bool is_number(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Whether name is a file of the service database under a configuration
// root whose last part (after its last "/") is prefix.
bool is_database_file(std::string_view name, std::string_view prefix) {
  // With the prefix "unit-", "unit-modem-config-12" is cut to "modem-config-12" and then to "12",
  // which matches; "unit-modem-config-1a" does not. An empty prefix, from a root that ends in "/",
  // lets every name past this test.
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  if (name == "service-areas") return true;
  for (std::string_view per_area : {"modem-config-", "service-bounds-"}) {
    if (name.starts_with(per_area) && is_number(name.substr(per_area.size()))) return true;
  }
  return false;
}

}  // namespace

upload_manager::upload_manager()
    : handlers_(*this, {{multicommand::code::read_upload_outcomes, &upload_manager::on_read_outcomes}}) {}

bool upload_manager::register_item(std::string pattern, item_callback callback, void* context, stage_factory stage) {
  return items_.add(std::move(pattern), callback, context, stage);
}

bool upload_manager::unregister_item(const std::string& pattern, item_callback callback, void* context) {
  return items_.remove(pattern, callback, context);
}

io::binary::file_stream upload_manager::open_for_reading(const std::string& name) {
  const item_registry::entry* item = items_.find(name);
  // The leading true asks the item for its content; apply_item passes false to hand content over.
  item_transfer transfer{true, name, {}, {}};
  if (item == nullptr || !item->callback(item->context, transfer)) throw std::runtime_error("invalid name");
  // A member of a local is not moved implicitly on return, so the move is spelled out.
  if (transfer.file.is_open()) return std::move(transfer.file);
  return io::binary::file_stream(transfer.path, O_RDONLY);
}

void upload_manager::apply(const upload_origin& from, std::string name, received_list files) {
  upload_manager* uploads = instance();
  // An upload without files ends here, before it gets a sequence number, so no record of it
  // appears among the outcomes.
  if (uploads == nullptr || files.empty()) return;
  auto job = std::make_shared<upload_job>();
  // The record must exist before the job is posted, because the applier's thread may take the job
  // at once. begin gets a copy of name, so this has to come before name is moved into the job.
  job->sequence = uploads->outcomes_.begin(from.source, from.by, name);
  job->name = std::move(name);
  job->source = from.source;
  job->files = std::move(files);
  uploads->applier_.post(std::move(job));
}

void upload_manager::apply_package(const upload_origin& from, std::string name, received_file package,
                                   std::uint32_t announced) {
  upload_manager* uploads = instance();
  if (uploads == nullptr) return;
  auto job = std::make_shared<upload_job>();
  job->sequence = uploads->outcomes_.begin(from.source, from.by, name);
  job->name = std::move(name);
  job->source = from.source;
  // files stays empty in such a job; unpacking the package fills it.
  job->package.emplace(std::move(package));
  job->announced = announced;
  uploads->applier_.post(std::move(job));
}

// The arguments change places: replace_file_from takes the target first.
void upload_manager::store(const std::string& source, const std::string& path) { io::replace_file_from(path, source); }

void upload_manager::apply_item(const received_file& file) {
  const item_registry::entry* item = items_.find(file.name());
  if (item == nullptr) return;
  item_transfer transfer{false, file.name(), file.path(), file.open()};
  item->callback(item->context, transfer);
}

std::string upload_manager::install(received_list& files) {
  manifest entries;
  package_signature signature = package_signature::valid;
  try {
    // Both checks throw on failure and come before anything is written, so the catch can return
    // the reason with the installed programs untouched. The key is null when APPLICATION-KEY is
    // empty.
    entries = check_application(files);
    signature = check_signature(files, entries, application_key_.get());
  } catch (const std::exception& failure) {
    // Nothing was written: the running programs stay.
    log_event(severity::critical, category::system, failure.what());
    return failure.what();
  }
  if (signature == package_signature::not_signed) {
    log_event(severity::warning, category::system, "Application package installed without a signature");
  } else if (signature == package_signature::not_checked) {
    log_event(severity::warning, category::system,
              "Application package installed without checking its signature: no APPLICATION-KEY");
  }
  // From here on a failure is not turned into a returned reason but passes to the caller as an
  // exception.
  install_application(files, entries, application_root_);
  stop_replaced_programs();
  // A normal return from install therefore always means a refusal.
  throw terminate{};  // the new programs run when the daemon is started again
}

upload_manager::settings upload_manager::read_settings(const parameter_set& params) {
  const int timeout = params.get_int_or("UPLOAD-TIMEOUT", default_timeout_seconds);
  // Since on_check runs this too, zero or a negative timeout already fails the check of a
  // configuration.
  if (timeout <= 0) throw std::runtime_error("UPLOAD-TIMEOUT must be a positive number of seconds");
  settings s{std::chrono::seconds(timeout), params.get_text_or("APPLICATION-ROOT", ""), nullptr};
  const std::string key = params.get_text_or("APPLICATION-KEY", "");
  if (!key.empty()) {
    try {
      s.key = application_key::load(key);
    } catch (const std::exception& failure) {
      // The parameter's name is put in front, as the loader's own message need not say which
      // setting is at fault.
      throw std::runtime_error(std::string("APPLICATION-KEY: ") + failure.what());
    }
  }
  return s;
}

void upload_manager::recover_service_database(const parameter_set& params) {
  // The root is a directory with "/", or a directory and the start of the
  // files' names.
  const std::filesystem::path first_file(params.get_text_or("CONFIG-ROOT", "") + "x");
  // The added "x" gives the path a file name even when the root ends in "/": "/data/cfg/" yields
  // the directory "/data/cfg" and "x", "/data/cfg/unit-" yields "/data/cfg" and "unit-x". The "x"
  // is then taken off again, leaving "" or "unit-" as the prefix.
  const std::string dir = first_file.has_parent_path() ? first_file.parent_path().string() : ".";
  std::string prefix = first_file.filename().string();
  prefix.pop_back();
  // Set outside the try, so that the applier knows its directory even when the recovery fails.
  applier_.set_database(dir);
  try {
    if (const std::size_t finished = staged_files::recover(dir)) {
      log_event(severity::informational, category::config,
                "Configuration upload completed at start: " + std::to_string(finished) + " files");
    }
    remove_stale_temporaries(dir, [&](std::string_view name) { return is_database_file(name, prefix); });
    const std::filesystem::path areas(params.get_text_or("COORDINATED-AREA-MAP", ""));
    // False for an empty parameter or one that ends in "/": there is no single file to clean up
    // after.
    if (areas.has_filename()) {
      remove_stale_temporaries(areas.has_parent_path() ? areas.parent_path().string() : ".",
                               [&](std::string_view name) { return name == areas.filename().string(); });
    }
  } catch (const std::exception& failure) {
    // The unit starts on what its storage holds, and says why it could not
    // finish.
    log_event(severity::major, category::config, std::string("Service database not recovered: ") + failure.what());
  }
}

void upload_manager::on_load(const config_arg& arg) {
  // Throws before any member is assigned, so a bad configuration leaves the earlier settings
  // whole.
  settings s = read_settings(arg.params);
  timeout_ = s.timeout;
  application_root_ = std::move(s.application_root);
  application_key_ = std::move(s.key);
  // Only at the first load: later ones come while uploads may be under way.
  if (arg.initial) recover_service_database(arg.params);
}

void upload_manager::on_start() {
  service_.start(timeout_);
  // Needed after a stop, since the applier drops uploads until it is resumed.
  applier_.resume();
}

void upload_manager::on_stop() {
  service_.stop();
  applier_.stop();
}

void upload_manager::on_read_outcomes(multicommand::request& rq, multicommand::response& rs) {
  // The client sends the last sequence number it knows; 0 asks for every record still kept, as
  // numbering starts at 1.
  const auto after = rq.payload.read<std::uint32_t>();
  rs.out.write<std::uint8_t>(0);
  outcomes_.write_after(rs.out, after);
}

}  // namespace kvnd
