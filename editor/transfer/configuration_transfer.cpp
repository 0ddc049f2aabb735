/*
 * Moves configuration and application code between the host and the unit. To send a configuration,
 * configuration_files turns the document into named files, make_upload_package packs them, and
 * send_package transfers the package and waits for the unit's verdict. To read one, the files come
 * back in two rounds, the tables and then the files of each area, and are stored in the document.
 * Uploads go through ferrycast2 in wide-area mode and over a session otherwise; downloads always
 * use a session. Progress, questions and cancelling go through the transfer_host.
 */
#include "editor/transfer/configuration_transfer.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/exchange/modem_config_text.h"
#include "editor/exchange/service_area_table.h"
#include "editor/transfer/ferrycast_progress.h"
#include "editor/transfer/lzma_package.h"
#include "editor/transfer/package_signing.h"
#include "editor/transfer/stream_session.h"
#include "editor/transfer/unit_commands.h"
#include "editor/transfer/upload_outcome.h"
#include "ferrycast2/ferrycast2.h"

namespace editor {

namespace {

using memory_files = std::vector<std::unique_ptr<memory_upload_file>>;

const char* const package_name = "lzma";

// The package as the library reads it.
class memory_input final : public ferrycast2::input {
 public:
  explicit memory_input(const bytes& data) : data_(data) {}
  std::uint32_t size() override { return static_cast<std::uint32_t>(data_.size()); }
  void read(std::uint32_t offset, void* buffer, std::uint32_t length) override {
    // Widening offset to size_t keeps a 64-bit sum from wrapping at 32 bits, so a range past the
    // end is refused before memcpy runs.
    if (std::size_t{offset} + length > data_.size()) throw std::runtime_error("unexpected");
    std::memcpy(buffer, data_.data() + offset, length);
  }

 private:
  // Held by reference, so the package must outlive the transfer that reads it.
  const bytes& data_;
};

// The host's cancel event, or one of the operation's own.
class cancel_for {
 public:
  // own_ is filled only when the host brings no event, so operator* has one to give in both cases.
  // event_ may point into this object, which therefore must not be copied or moved.
  explicit cancel_for(transfer_host& host) {
    if (host.cancel == nullptr) own_.emplace();
    event_ = host.cancel != nullptr ? host.cancel : &*own_;
  }
  ferrycast2::cancel_event& operator*() { return *event_; }

 private:
  std::optional<ferrycast2::cancel_event> own_;
  ferrycast2::cancel_event* event_;
};

bytes text_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

std::string area_name(const char* prefix, std::int64_t id) { return prefix + std::to_string(id); }

// The unit's files made from the document, in the order the unit applies
// them. Every service area must have its service bounds.
memory_files configuration_files(tarv_document& document) {
  // For areas 1 and 3 the order is service-areas, coordinated-areas, modem-config-1,
  // service-bounds-1, modem-config-3, service-bounds-3. fill_document and
  // read_configuration_directory use the same names, so they must change together.
  memory_files files;
  std::ostringstream table;
  write_service_area_table(document, table);
  files.push_back(std::make_unique<memory_upload_file>("service-areas", "Service Area Table", text_bytes(table.str())));
  files.push_back(
      std::make_unique<memory_upload_file>("coordinated-areas", "Coordinated Areas", document.get_coordinated_areas()));
  for (const std::int64_t id : document.list_service_area_ids()) {
    std::ostringstream modem;
    write_modem_config_text(document, id, modem);
    files.push_back(std::make_unique<memory_upload_file>(
        area_name("modem-config-", id), area_name("Data Modem Configuration ", id), text_bytes(modem.str())));
    // Callers build the whole list before sending, so an area without bounds stops the upload
    // before the package goes out.
    if (!document.has_service_bounds(id)) {
      throw std::runtime_error("service bounds not found for specified service area");
    }
    files.push_back(std::make_unique<memory_upload_file>(
        area_name("service-bounds-", id), area_name("Service Area Bounds ", id), document.get_service_bounds(id)));
  }
  return files;
}

std::string text_of_bytes(const bytes& data) { return std::string(data.begin(), data.end()); }
std::string text_of(const memory_download_file& file) { return text_of_bytes(file.data()); }

// What the unit's table files hold, into the document: the coordinated areas
// again as version 1, and the service area table.
void store_tables(tarv_document& document, const bytes& coordinated_areas, const std::string& table_text) {
  document.put_coordinated_areas(encode_coordinated_areas(decode_coordinated_areas(coordinated_areas)));
  std::istringstream table(table_text);
  read_service_area_table(document, table);
}

// What one area's files hold, into the document; its bounds again as
// version 1.
void store_area_files(tarv_document& document, std::int64_t id, const std::string& modem_text, const bytes& bounds) {
  std::istringstream modem(modem_text);
  read_modem_config_text(document, id, modem);
  document.put_service_bounds(id, encode_service_bounds(decode_service_bounds(bounds)));
}

// The configuration files from the unit into the cleared document.
void fill_document(const communication_settings& settings, tarv_document& document, transfer_host& host) {
  // Two sessions are needed: the names of the area files depend on the ids in the service area
  // table, which has to be fetched and stored first.
  download_list tables;
  tables.push_back(std::make_unique<memory_download_file>("coordinated-areas", "Coordinated Areas"));
  tables.push_back(std::make_unique<memory_download_file>("service-areas", "Service Area Table"));
  download_in_session(settings.unit(), settings.mark_type_of_service, tables, host.progress);

  // The casts hold because this function fills the list with memory_download_file objects only;
  // the indices follow the order of the pushes above.
  store_tables(document, static_cast<const memory_download_file&>(*tables[0]).data(),
               text_of(static_cast<const memory_download_file&>(*tables[1])));

  const std::vector<std::int64_t> ids = document.list_service_area_ids();
  download_list per_area;
  for (const std::int64_t id : ids) {
    per_area.push_back(std::make_unique<memory_download_file>(area_name("modem-config-", id),
                                                              area_name("Data Modem Configuration ", id)));
    per_area.push_back(std::make_unique<memory_download_file>(area_name("service-bounds-", id),
                                                              area_name("Service Area Bounds ", id)));
  }
  download_in_session(settings.unit(), settings.mark_type_of_service, per_area, host.progress);

  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Each area pushed two files, modem first: with ids 1 and 3, area 3 has i = 1 and its files
    // are at 2 and 3.
    store_area_files(document, ids[i], text_of(static_cast<const memory_download_file&>(*per_area[2 * i])),
                     static_cast<const memory_download_file&>(*per_area[2 * i + 1]).data());
  }
}

// A file of the directory; nothing when it is missing.
std::optional<bytes> file_in(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path path = dir / name;
  if (!std::filesystem::exists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that exists but cannot be opened has failbit set and ends up here, so it is not taken
  // for an empty one.
  if (!in.good() && !in.eof()) throw local_file_error("unable to read " + path.string());
  return data;
}

// The package "lzma" to the unit: through the file transfer in wide-area
// mode, else over the TCP stream service.
// Sends the package and waits until the unit says what it did with it.
void send_package(const communication_settings& settings, const bytes& package, transfer_host& host) {
  const net::ipv4 unit = settings.unit();
  // Made before anything is sent and asked only after the transfer has ended; a transfer that
  // throws never reaches the wait.
  upload_watch watch(unit, settings.mark_type_of_service);
  if (settings.wide_area()) {
    memory_input input(package);
    ferrycast_progress progress(host.progress, "Uploading Configuration Database");
    cancel_for cancel(host);
    ferrycast2::put(unit.value(), settings.rate, package_name, input, progress, *cancel);
  } else {
    upload_list files;
    files.push_back(std::make_unique<memory_upload_file>(package_name, "Uploading Configuration Database", package));
    upload_in_session(unit, settings.mark_type_of_service, files, host.progress);
  }
  watch.expect_applied(host.progress);
}

}  // namespace

std::vector<std::pair<std::string, bytes>> configuration_file_contents(tarv_document& document) {
  std::vector<std::pair<std::string, bytes>> contents;
  for (const auto& file : configuration_files(document)) {
    // Copied, because the files are gone once this function returns.
    contents.emplace_back(file->unit_name(), bytes(file->data().begin(), file->data().end()));
  }
  return contents;
}

// The tables go in first, since the list of areas comes from them. Only service-areas is required;
// an area without a modem file stays as the table left it.
void read_configuration_directory(tarv_document& document, const std::string& dir) {
  const auto table = file_in(dir, "service-areas");
  if (!table) throw local_file_error("no service-areas file in " + dir);
  // Used when there is no coordinated-areas file, so that store_tables can decode it like one that
  // was read.
  const bytes empty_areas = {'C', 'A', 'M', 1, 0, 0, 0, 0};
  store_tables(document, file_in(dir, "coordinated-areas").value_or(empty_areas), text_of_bytes(*table));
  for (const std::int64_t id : document.list_service_area_ids()) {
    const auto modem = file_in(dir, area_name("modem-config-", id));
    const auto bounds = file_in(dir, area_name("service-bounds-", id));
    if (modem) {
      std::istringstream text(text_of_bytes(*modem));
      read_modem_config_text(document, id, text);
    }
    // An area without its bounds file stays without bounds, as the unit has it.
    if (bounds) document.put_service_bounds(id, encode_service_bounds(decode_service_bounds(*bounds)));
  }
}

bytes make_configuration_package(tarv_document& document, progress_view& progress) {
  return make_upload_package(configuration_files(document), progress);
}

bool upload_configuration(const communication_settings& settings, tarv_document& document, transfer_host& host) {
  host.progress.appear();
  const net::ipv4 unit = settings.unit();
  // Asked before the package is made, so a down-rev unit is refused with nothing packed or sent,
  // and the caller gets false.
  if (query_unit_version(unit, settings.mark_type_of_service) < current_unit_version) {
    host.ask.ask({prompt::downrev_upload, "Cannot upload configuration to a down-rev TARV unit", "Error",
                  message_icon::error, message_buttons::ok});
    return false;
  }
  send_package(settings, make_configuration_package(document, host.progress), host);
  return true;
}

// Sends contents already made, in the order given, with each name also passed as the file's second
// text. The unit's version is not asked here, unlike in upload_configuration.
void upload_configuration_files(const communication_settings& settings,
                                const std::vector<std::pair<std::string, bytes>>& files, transfer_host& host) {
  memory_files package_files;
  for (const auto& [name, content] : files) {
    package_files.push_back(std::make_unique<memory_upload_file>(name, name, content));
  }
  send_package(settings, make_upload_package(package_files, host.progress), host);
}

bool download_configuration(const communication_settings& settings, tarv_document& document, transfer_host& host) {
  const net::ipv4 unit = settings.unit();
  if (document.dirty()) {
    const answer save =
        host.ask.ask({prompt::save_changes, "The configuration has changed, would you like to save?",
                      "Configuration Changed!", message_icon::question, message_buttons::yes_no_cancel});
    // Cancel, or yes followed by a save that did not happen, ends the download; no goes on and
    // gives up the changes.
    if (save == answer::cancel) return false;
    if (save == answer::yes && !host.ask.save(document)) return false;
  }
  if (query_unit_version(unit, settings.mark_type_of_service) < current_unit_version) {
    const answer read_anyway = host.ask.ask(
        {prompt::downrev_download,
         "You are attempting to read from a down-rev version of TARV, you will not be able to upload this config "
         "back until you upgrade the TARV unit.",
         "Confirmation", message_icon::warning, message_buttons::yes_no});
    if (read_anyway != answer::yes) return false;
  }
  host.progress.appear();
  // Cleared only after the last question, so that a cancelled save or a declined warning leaves
  // the document as it was.
  document.clear_configuration();
  fill_document(settings, document, host);
  return true;
}

namespace {

// A signed copy of a package, deleted with this object.
class signed_copy {
 public:
  // mkstemp replaces the XXXXXX in name and creates the file, so the name is taken at once and
  // cannot clash with that of another process. Only the name is needed afterwards, so the
  // descriptor is closed before signing writes to the path.
  signed_copy(const std::string& path, const std::string& key) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tarv-signed-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw local_file_error("cannot make a temporary file for the signed package");
    ::close(fd);
    path_ = name;
    sign_application_file(path, key, path_);
  }
  // Two objects with one path would both unlink it, the first while the other may still need the
  // file.
  signed_copy(const signed_copy&) = delete;
  signed_copy& operator=(const signed_copy&) = delete;
  ~signed_copy() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// Sends the file as given, or a signed copy when there is a key. It neither asks the unit's
// version nor waits, as send_package does, for the unit to say what it did.
void upload_application_code(const communication_settings& settings, const std::string& given, transfer_host& host,
                             const std::string& signing_key) {
  host.progress.appear();
  // Declared at this level so that the temporary file lasts until the transfer is over, in either
  // mode; path may refer into it.
  std::optional<signed_copy> copy;
  if (!signing_key.empty()) copy.emplace(given, signing_key);
  const std::string& path = copy ? copy->path() : given;
  const net::ipv4 unit = settings.unit();
  if (settings.wide_area()) {
    try {
      const std::unique_ptr<ferrycast2::input> input(ferrycast2::create_file_input(path.c_str()));
      ferrycast_progress progress(host.progress, "Uploading Application Code");
      cancel_for cancel(host);
      ferrycast2::put(unit.value(), settings.rate, package_name, *input, progress, *cancel);
    } catch (const ferrycast2::error&) {
      // The library's error stays nested inside, so callers see one message and can still get at
      // the detail. Exceptions of other types pass unchanged.
      std::throw_with_nested(std::runtime_error("FerryCast2 Error"));
    }
    return;
  }
  upload_list files;
  files.push_back(std::make_unique<file_upload_file>(package_name, "Uploading Application Code", path));
  upload_in_session(unit, settings.mark_type_of_service, files, host.progress);
}

}  // namespace editor
