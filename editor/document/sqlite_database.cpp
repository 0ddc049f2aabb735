/*
 * Owns one SQLite connection and turns its failures into sqlite::error.
 */
#include "editor/document/sqlite_database.h"

#include <sqlite3.h>

#include "editor/document/sqlite_error.h"

namespace sqlite {

void throw_last_error(sqlite3* db, int code) {
  throw error(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

database::database(const std::string& path, mode how) {
  const int flags = SQLITE_OPEN_READWRITE | (how == mode::create ? SQLITE_OPEN_CREATE : 0);
  const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (result != SQLITE_OK) {
    // The message belongs to the connection, so it is copied into the error before the handle is
    // closed.
    const error failure(result, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result));
    sqlite3_close(db_);  // SQLite hands out a handle even when the open fails
    throw failure;
  }
}

database::~database() {
  // Unlike sqlite3_close, this accepts statements not yet finalized and frees the connection after
  // the last of them.
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void database::exec(const char* sql) {
  char* message = nullptr;
  const int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (result == SQLITE_OK) return;
  // Copies the message before it is freed.
  const error failure(result, message != nullptr ? message : sqlite3_errstr(result));
  sqlite3_free(message);
  throw failure;
}

std::int64_t database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

void database::close() {
  const int result = sqlite3_close(db_);
  // Throws before db_ is cleared, so the handle is kept. Clearing it after success stops the
  // destructor from closing twice.
  if (result != SQLITE_OK) throw_last_error(db_, result);
  db_ = nullptr;
}

}  // namespace sqlite
