// The statement wrapper: row and done, SQLite's own messages, bound values
// that stay data, and statements finalized when an operation throws.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "editor/document/sqlite_database.h"
#include "editor/document/sqlite_error.h"
#include "editor/document/sqlite_statement.h"
#include "tests/support/scratch_dir.h"
#include "tests/unit/editor/sqlite_cli.h"

namespace {

using tarv::testing::scratch_dir;

// Runs the statement and database wrappers against a small real database, made with the sqlite3
// program before each test. A statement is prepared on an open database, its values are bound, and
// step is called until it returns false; columns may be read after a step that returned true.
// Failures from SQLite arrive as sqlite::error. Statements must be gone before their database
// closes, so each is declared after it and is destroyed first.
class statement_test : public testing::Test {
 protected:
  // dir and path are initialised in the order of their declaration before this body runs, so the
  // file name is ready here.
  statement_test() { tarv::testing::sqlite3(path, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)"); }
  scratch_dir dir;
  std::string path = dir.file("t.db");
};

TEST_F(statement_test, step_reports_rows_then_done) {
  sqlite::database db(path);
  // One exec call runs several statements separated by semicolons.
  db.exec("INSERT INTO t VALUES (1, 'a', NULL); INSERT INTO t VALUES (2, 'b', x'0102')");
  sqlite::statement select(db, "SELECT id, name, data FROM t ORDER BY id");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.column_int(0), 1);
  EXPECT_EQ(select.column_text(1), "a");
  // A NULL column reads as an empty blob.
  EXPECT_TRUE(select.column_blob(2).empty());
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.column_blob(2), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_FALSE(select.step());
}

TEST_F(statement_test, failures_carry_sqlites_message) {
  sqlite::database db(path);
  try {
    sqlite::statement s(db, "SELECT * FROM missing");
    FAIL() << "prepared a statement on a missing table";
  } catch (const sqlite::error& e) {
    EXPECT_STREQ(e.what(), "no such table: missing");
  }
  db.exec("INSERT INTO t VALUES (1, 'a', NULL)");
  sqlite::statement insert(db, "INSERT INTO t (id) VALUES (?)");
  // Parameters are numbered from 1, while result columns are numbered from 0.
  insert.bind(1, std::int64_t{1});
  try {
    // Binding the duplicate is accepted; the constraint is checked only when the statement runs.
    insert.step();
    FAIL() << "inserted a duplicate key";
  } catch (const sqlite::error& e) {
    EXPECT_STREQ(e.what(), "UNIQUE constraint failed: t.id");
  }
  EXPECT_THROW(db.exec("NOT SQL"), sqlite::error);
}

TEST_F(statement_test, column_found_by_name) {
  sqlite::database db(path);
  sqlite::statement select(db, "SELECT id, name FROM t");
  // The names are known once the statement is prepared, so no step is needed first.
  EXPECT_EQ(select.column_index("name"), 1);
  try {
    select.column_index("other");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "column name not found!");
  }
}

TEST_F(statement_test, bound_text_is_data_not_sql) {
  const std::string hostile = "x'); DROP TABLE t; --";
  {
    // The inner scope destroys the statement and closes the database before the sqlite3 program
    // reads the file.
    sqlite::database db(path);
    sqlite::statement insert(db, "INSERT INTO t (id, name, data) VALUES (?, ?, ?)");
    insert.bind(1, std::int64_t{5});
    insert.bind(2, std::string_view(hostile));
    // An empty span has a null data pointer, yet it must be stored as a blob of length 0. SQL NULL
    // would show as null in the typeof result.
    insert.bind(3, std::span<const std::uint8_t>());
    sqlite::run(insert);
  }
  EXPECT_EQ(tarv::testing::sqlite3(path, "SELECT name, typeof(data), length(data) FROM t"), hostile + "|blob|0\n");
}

TEST_F(statement_test, statements_are_finalized_when_an_operation_throws) {
  sqlite::database db(path);
  db.exec("INSERT INTO t VALUES (1, 'a', NULL)");
  try {
    // The statement is stopped on a row, not finished, when the exception unwinds it.
    sqlite::statement select(db, "SELECT id FROM t");
    select.step();
    throw std::runtime_error("visitor failed");
  } catch (const std::runtime_error&) {
  }
  // SQLite refuses to close a connection with statements left open.
  EXPECT_NO_THROW(db.close());
}

TEST(sqlite_database, missing_file_is_not_created) {
  scratch_dir dir;
  // SQLite's plain open call creates a missing file, so the wrapper must ask for an existing one.
  EXPECT_THROW(sqlite::database(dir.file("none.db")), sqlite::error);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.db")));
}

}  // namespace
