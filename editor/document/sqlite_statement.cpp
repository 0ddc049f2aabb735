/*
 * Wraps one prepared statement from compiling to finalizing. Values are bound to parameters
 * counted from 1, step() moves to a row, and the column readers take that row's columns counted
 * from 0. It keeps the connection's raw handle for error messages, so the database object must not
 * be closed or destroyed while the statement is in use.
 */
#include "editor/document/sqlite_statement.h"

#include <sqlite3.h>

#include <stdexcept>

#include "editor/document/sqlite_database.h"
#include "editor/document/sqlite_error.h"

namespace sqlite {

// The length is passed along, so sql need not end in a zero. Only the first statement in it is
// compiled. On failure SQLite leaves stmt_ null, so throwing here leaks nothing.
statement::statement(const database& db, std::string_view sql) : db_(db.handle()) {
  const int result = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (result != SQLITE_OK) throw_last_error(db_, result);
}

statement::~statement() { sqlite3_finalize(stmt_); }

void statement::bind(int index, std::int64_t value) {
  const int result = sqlite3_bind_int64(stmt_, index, value);
  if (result != SQLITE_OK) throw_last_error(db_, result);
}

void statement::bind(int index, std::string_view text) {
  // A null pointer would bind NULL; an empty text stays an empty text.
  const char* data = text.data() != nullptr ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go before
  // step().
  const int result = sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (result != SQLITE_OK) throw_last_error(db_, result);
}

void statement::bind(int index, std::span<const std::uint8_t> blob) {
  // A null pointer would bind NULL; no bytes stay a zero-length blob.
  const int result = blob.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                                  : sqlite3_bind_blob64(stmt_, index, blob.data(), blob.size(), SQLITE_TRANSIENT);
  if (result != SQLITE_OK) throw_last_error(db_, result);
}

void statement::bind(int index, double value) {
  const int result = sqlite3_bind_double(stmt_, index, value);
  if (result != SQLITE_OK) throw_last_error(db_, result);
}

void statement::bind_null(int index) {
  const int result = sqlite3_bind_null(stmt_, index);
  if (result != SQLITE_OK) throw_last_error(db_, result);
}

// Makes the statement ready to run again. All parameters are NULL afterwards, so each value must
// be bound anew.
void statement::reset() {
  // The outcome of the last step was reported by step() already.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// True means a row is ready for the column readers, false that the statement has finished. A
// statement without results does its work here too, so binding alone changes nothing.
bool statement::step() {
  const int result = sqlite3_step(stmt_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  throw_last_error(db_, result);
}

// SQLite converts other types, so NULL reads as 0; column_kind tells the two apart.
std::int64_t statement::column_int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string statement::column_text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  // Asked after sqlite3_column_text, which may convert the value and so change its length. Using
  // the length keeps zero bytes inside the text.
  const int size = sqlite3_column_bytes(stmt_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> statement::column_blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both come back
  // empty.
  if (data == nullptr) return {};
  return std::vector<std::uint8_t>(data, data + size);
}

double statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

// Ask before reading the column as another type, since SQLite leaves the reported type undefined
// after a conversion.
statement::kind statement::column_kind(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return kind::integer;
    case SQLITE_FLOAT:
      return kind::real;
    case SQLITE_TEXT:
      return kind::text;
    case SQLITE_BLOB:
      return kind::blob;
    default:
      return kind::null;
  }
}

int statement::column_count() const { return sqlite3_column_count(stmt_); }

// Compares names exactly and returns the first match, so the result fits the column readers
// directly.
int statement::column_index(std::string_view name) const {
  const int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    if (name == sqlite3_column_name(stmt_, i)) return i;
  }
  throw std::runtime_error("column name not found!");
}

// Steps to the end and drops any rows. It does not reset, so the caller does that before using the
// statement again.
void run(statement& s) {
  while (s.step()) {
  }
}

}  // namespace sqlite
