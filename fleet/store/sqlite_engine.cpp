// The SQLite engine: one file in write-ahead-log mode, so that the
// collector writes while the command line reads, and a statement cache, so
// that the collector's few statements are prepared once.

#include <sqlite3.h>

#include <map>
#include <memory>

#include "editor/document/sqlite_database.h"
#include "editor/document/sqlite_error.h"
#include "editor/document/sqlite_statement.h"
#include "fleet/store/sql.h"

namespace fleet::sql {

namespace {

// Another process holding the write lock is waited for this long.
constexpr int busy_wait_ms = 30000;

class sqlite_connection final : public connection {
 public:
  explicit sqlite_connection(const std::string& path) try : db_(path, sqlite::database::mode::create) {
    sqlite3_busy_timeout(db_.handle(), busy_wait_ms);
    db_.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  } catch (const sqlite::error& failure) {
    throw error(path + ": " + failure.what());
  }

  engine kind() const override { return engine::sqlite; }

  std::int64_t execute(std::string_view text, const params& values) override {
    run(text, values, [](sqlite::statement&) {});
    return sqlite3_changes64(db_.handle());
  }

  rows query(std::string_view text, const params& values) override {
    rows out;
    run(text, values, [&](sqlite::statement& s) { out.push_back(read_row(s)); });
    return out;
  }

  void execute_script(std::string_view statements) override {
    guarded([&] { db_.exec(std::string(statements).c_str()); });
  }

  void begin() override { execute_script("BEGIN IMMEDIATE"); }
  void commit() override { execute_script("COMMIT"); }
  void rollback() override { execute_script("ROLLBACK"); }
  // BEGIN IMMEDIATE already holds the file's write lock.
  void lock_schema() override {}

 private:
  template <class F>
  void guarded(F&& f) {
    try {
      f();
    } catch (const sqlite::error& failure) {
      throw error(failure.what());
    }
  }

  // Steps the statement to its end, each row to on_row; the statement is
  // left reset on every path, so that it holds no lock.
  template <class F>
  void run(std::string_view text, const params& values, F&& on_row) {
    guarded([&] {
      sqlite::statement& s = prepared(text, values);
      try {
        while (s.step()) on_row(s);
      } catch (...) {
        s.reset();
        throw;
      }
      s.reset();
    });
  }

  sqlite::statement& prepared(std::string_view text, const params& values) {
    auto it = cache_.find(text);
    if (it == cache_.end()) {
      it = cache_.emplace(std::string(text), std::make_unique<sqlite::statement>(db_, text)).first;
    }
    sqlite::statement& s = *it->second;
    s.reset();
    for (std::size_t i = 0; i < values.size(); ++i) bind(s, static_cast<int>(i + 1), values[i]);
    return s;
  }

  static void bind(sqlite::statement& s, int index, const value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      s.bind(index, *i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      s.bind(index, *d);
    } else if (const auto* t = std::get_if<std::string>(&v)) {
      s.bind(index, std::string_view(*t));
    } else if (const auto* b = std::get_if<blob>(&v)) {
      s.bind(index, std::span<const std::uint8_t>(*b));
    } else {
      s.bind_null(index);
    }
  }

  static row read_row(const sqlite::statement& s) {
    row r;
    const int columns = s.column_count();
    r.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      switch (s.column_kind(c)) {
        case sqlite::statement::kind::integer:
          r.emplace_back(s.column_int(c));
          break;
        case sqlite::statement::kind::real:
          r.emplace_back(s.column_double(c));
          break;
        case sqlite::statement::kind::text:
          r.emplace_back(s.column_text(c));
          break;
        case sqlite::statement::kind::blob:
          r.emplace_back(s.column_blob(c));
          break;
        case sqlite::statement::kind::null:
          r.emplace_back(std::monostate{});
          break;
      }
    }
    return r;
  }

  sqlite::database db_;
  std::map<std::string, std::unique_ptr<sqlite::statement>, std::less<>> cache_;
};

}  // namespace

std::unique_ptr<connection> open_sqlite(const std::string& path) { return std::make_unique<sqlite_connection>(path); }

}  // namespace fleet::sql
