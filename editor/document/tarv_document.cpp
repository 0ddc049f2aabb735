/*
 * Runs the life of the SQLite connection behind a document, from creating or opening it through
 * saving and renaming to closing. Creating and opening begin a transaction at once, and save()
 * commits it and begins the next on whichever connection is then current. The path and the two
 * flags describe that connection, so discard() clears them together with it.
 */
#include "editor/document/tarv_document.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "editor/document/document_files.h"
#include "editor/document/document_schema.h"
#include "editor/document/geo_records.h"
#include "editor/document/sqlite_database.h"

namespace editor {

namespace {

constexpr const char* version_property = "tce_database_version";
constexpr std::int64_t current_version = 1;
// Stands for a file without the version property. Being below every real version, it takes the
// same upgrade branch as an old number.
constexpr std::int64_t unversioned = -1;

}  // namespace

tarv_document::tarv_document() = default;

tarv_document::~tarv_document() = default;

sqlite::database& tarv_document::db() {
  if (!db_) throw std::logic_error("database not open");
  return *db_;
}

void tarv_document::begin_transaction() { db().exec("BEGIN TRANSACTION"); }

// Drops the connection and its transaction without a word: used where the
// open itself is being refused.
void tarv_document::discard() {
  db_.reset();
  named_ = false;
  dirty_ = false;
  path_.clear();
}

void tarv_document::create_new() {
  if (db_) throw std::logic_error("database already open");
  const std::string path = create_temporary_file("tarv-db-");
  try {
    db_ = std::make_unique<sqlite::database>(path);
    path_ = path;
    named_ = false;
    // Begun before the tables are made, so schema and first properties stay uncommitted until the
    // first save().
    begin_transaction();
    for (const auto& table : schema::new_document) db_->exec(schema::create(table).c_str());
    store_property(version_property, current_version);
    store_property("address", 0);
    put_coordinated_areas(encode_coordinated_areas({}));
  } catch (...) {
    // Closes the connection before the temporary file is removed.
    discard();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw;
  }
  dirty_ = false;
}

void tarv_document::open_file(const std::string& path, const confirm_upgrade& confirm) {
  if (db_) throw std::logic_error("database already open");
  db_ = std::make_unique<sqlite::database>(path);
  path_ = path;
  named_ = true;
  dirty_ = false;
  std::int64_t version = unversioned;
  try {
    begin_transaction();
    version = get_int_property(version_property).value_or(unversioned);
    if (version > current_version) throw std::runtime_error("Unsupported TCE database version!");
    // With a current version of 1, a 2 was refused above, a 1 passes unasked, and a 0 or a missing
    // version asks. An empty callback counts as a refusal.
    if (version < current_version && !(confirm && confirm())) throw open_downrev_error();
  } catch (...) {
    discard();
    throw;
  }
  upgrade(version);
}

void tarv_document::save(const std::optional<std::string>& new_path) {
  sqlite::database& database = db();
  // Checked before the commit, so a refused save leaves the pending changes in their transaction.
  if (!named_ && !new_path) throw std::runtime_error("A filename must be specified first time file is saved!");
  database.exec("COMMIT TRANSACTION");
  // The commit has to come first, because moving closes the connection. The present path given
  // again is a plain save.
  if (new_path && *new_path != path_) move_to(*new_path);
  named_ = true;
  dirty_ = false;
  begin_transaction();
}

// The committed file goes to its new name and is opened there. When it
// cannot move, the file at the old name is opened again so that the
// document stays usable.
void tarv_document::move_to(const std::string& new_path) {
  try {
    db_->close();
  } catch (...) {
    begin_transaction();
    throw;
  }
  db_.reset();
  try {
    move_file(path_, new_path);
  } catch (const std::exception&) {
    // path_ still holds the old name, as it is assigned only after the move has succeeded.
    db_ = std::make_unique<sqlite::database>(path_);
    begin_transaction();
    throw std::runtime_error("unable to save under new name, please select a differnt name");
  }
  path_ = new_path;
  db_ = std::make_unique<sqlite::database>(path_);
}

void tarv_document::close() {
  // When closing throws, discard() is not reached and the document keeps its connection, path and
  // flags.
  db().close();
  discard();
}

}  // namespace editor
