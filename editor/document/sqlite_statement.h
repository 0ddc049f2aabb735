#pragma once
// A prepared statement, finalized when the object goes, on every path. Values
// reach it only through bound parameters.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

class database;

class statement {
 public:
  statement(const database& db, std::string_view sql);
  statement(const statement&) = delete;
  statement& operator=(const statement&) = delete;
  ~statement();

  // Parameters are numbered from 1.
  void bind(int index, std::int64_t value);
  void bind(int index, std::string_view text);
  void bind(int index, std::span<const std::uint8_t> blob);
  void bind(int index, double value);
  void bind_null(int index);
  // Makes the statement ready to run again, its parameters unbound.
  void reset();

  // True while a row is available, false once the statement is done; any
  // other outcome throws sqlite::error with SQLite's message.
  bool step();

  // Columns are numbered from 0. NULL reads as 0, an empty text or no bytes.
  std::int64_t column_int(int column) const;
  std::string column_text(int column) const;
  std::vector<std::uint8_t> column_blob(int column) const;
  double column_double(int column) const;
  enum class kind { integer, real, text, blob, null };
  kind column_kind(int column) const;
  int column_count() const;
  // Fails with "column name not found!".
  int column_index(std::string_view name) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement that returns no rows to its end.
void run(statement& s);

}  // namespace sqlite
