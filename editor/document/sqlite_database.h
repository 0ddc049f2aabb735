#pragma once
// One connection to an existing database file.

#include <cstdint>
#include <string>

struct sqlite3;

namespace sqlite {

class database {
 public:
  enum class mode { existing, create };
  // Opens the file for reading and writing; it must exist unless the mode
  // is create. Throws sqlite::error when SQLite cannot open it.
  explicit database(const std::string& path, mode how = mode::existing);
  database(const database&) = delete;
  database& operator=(const database&) = delete;
  // Closes the connection if close() was not called; an open transaction is
  // rolled back.
  ~database();

  // Runs one or more statements of constant SQL, no parameters.
  void exec(const char* sql);
  std::int64_t last_insert_rowid() const;
  sqlite3* handle() const { return db_; }

  // Throws sqlite::error when SQLite refuses to close; the connection then
  // stays usable.
  void close();

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace sqlite
