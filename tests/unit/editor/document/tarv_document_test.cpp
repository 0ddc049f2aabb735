// The document's life: a new document's schema and properties as another
// reader sees them, the temporary file and its move at the first save, the
// transaction that only a save commits, and the dirty flag.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "editor/document/sqlite_error.h"
#include "editor/document/tarv_document.h"
#include "tests/support/failure_of.h"
#include "tests/support/private_tmpdir.h"
#include "tests/unit/editor/sqlite_cli.h"

namespace {

using tarv::testing::failure_of;
namespace fs = std::filesystem;
using editor::service_area_column;
using editor::tarv_document;
using tarv::testing::sqlite3;

// Follows a document from creation through saving, closing and reopening, and compares its own
// view with what the sqlite3 program finds in the file. A new document works in a temporary file
// until its first save gives it a name; later saves write to that name. Changes are visible to the
// document at once but reach other readers only after a save, so the tests save or close before
// they query the file. The last part checks, operation by operation, which changes set the dirty
// flag.
class document_test : public testing::Test {
 protected:
  std::string file(const std::string& name) const { return tmp.dir().file(name); }

  tarv::testing::private_tmpdir tmp;
  tarv_document doc;
};

TEST_F(document_test, new_document_lives_in_a_temporary_file) {
  doc.create_new();
  EXPECT_TRUE(doc.is_open());
  EXPECT_FALSE(doc.named());
  EXPECT_FALSE(doc.dirty());
  // The temporary file lands in the private directory, so leftovers of a failed test go away with
  // it.
  EXPECT_EQ(fs::path(doc.path()).parent_path(), tmp.dir().path());
  EXPECT_TRUE(fs::path(doc.path()).filename().string().starts_with("tarv-db-"));
  EXPECT_TRUE(fs::exists(doc.path()));
}

TEST_F(document_test, new_document_has_five_tables_three_properties_and_no_areas) {
  doc.create_new();
  const std::string path = file("new.tarv-config");
  doc.save(path);

  // Ordering by rowid lists the tables in the order they were created. The extra_blocks table,
  // which upgraded databases have, is not part of a new document.
  EXPECT_EQ(sqlite3(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            "properties\nservice_areas\nmodem_configs\nconverters\nservice_bounds\n");
  // quote() prints the blob as a hex literal, so the raw bytes can be compared as text.
  EXPECT_EQ(sqlite3(path, "SELECT name, quote(value) FROM properties ORDER BY name"),
            "address|0\ncoordinated-areas|X'43414D0100000000'\ntce_database_version|1\n");
  EXPECT_EQ(sqlite3(path, "SELECT count(*) FROM service_areas"), "0\n");
}

TEST_F(document_test, new_document_columns_and_keys) {
  doc.create_new();
  const std::string path = file("new.tarv-config");
  doc.save(path);
  // Each line gives name, type, NOT NULL flag, default and place in the primary key. A missing
  // default prints as nothing, and notnull is quoted because it is also an SQL keyword.
  const auto columns = [&](const char* table) {
    return sqlite3(path, std::string("SELECT name, type, \"notnull\", coalesce(dflt_value, ''), pk FROM "
                                     "pragma_table_info('") +
                             table + "')");
  };
  EXPECT_EQ(columns("properties"), "name|TEXT|1||1\nvalue||0||0\n");
  EXPECT_EQ(columns("service_areas"),
            "id|INTEGER|1||1\nposition|INTEGER|0||0\npolarization|INTEGER|0||0\nfrequency|INTEGER|0||0\n"
            "bandwidth|INTEGER|0||0\ndescription|TEXT|0||0\noptions|TEXT|0||0\nfreqbands|INTEGER|0|0|0\n");
  // The last numbers, 1 and 2, show a key made of id and modem_type together, which allows one
  // configuration per type for each area.
  EXPECT_EQ(columns("modem_configs"), "id|INTEGER|1||1\ncontent|BLOB|0||0\nmodem_type|INTEGER|1|0|2\n");
  EXPECT_EQ(columns("converters"), "id|INTEGER|1||1\nconverter_data|BLOB|0||0\n");
  EXPECT_EQ(columns("service_bounds"), "id|INTEGER|1||1\ncontent|BLOB|0||0\n");
}

TEST_F(document_test, first_save_needs_a_name) {
  doc.create_new();
  doc.add_service_area();
  EXPECT_EQ(failure_of([&] { doc.save(); }), "A filename must be specified first time file is saved!");
  // The failed save loses nothing: the document stays open with its change and can be saved again
  // under a name.
  EXPECT_TRUE(doc.is_open());
  EXPECT_TRUE(doc.dirty());
}

TEST_F(document_test, first_save_moves_the_temporary_file) {
  doc.create_new();
  // Noted before the save, because path() gives the new name afterwards.
  const std::string temporary = doc.path();
  doc.add_service_area();
  const std::string path = file("saved.tarv-config");
  doc.save(path);

  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(doc.path(), path);
  EXPECT_TRUE(doc.named());
  EXPECT_FALSE(doc.dirty());
  EXPECT_EQ(sqlite3(path, "SELECT count(*) FROM service_areas"), "1\n");

  doc.add_service_area();
  // The document has a name now, so save works without one.
  doc.save();
  EXPECT_EQ(sqlite3(path, "SELECT count(*) FROM service_areas"), "2\n");
  doc.add_service_area();
  // Giving the current name again must act as a plain save; the document must not move its file
  // onto itself and lose it.
  doc.save(path);
  EXPECT_EQ(doc.path(), path);
  EXPECT_EQ(sqlite3(path, "SELECT count(*) FROM service_areas"), "3\n");
}

TEST_F(document_test, save_under_a_name_replaces_the_file_there) {
  const std::string path = file("taken.tarv-config");
  // Whatever is at the target is replaced without being opened as a database, so its content does
  // not matter.
  tmp.dir().write("taken.tarv-config", "not a database");
  doc.create_new();
  doc.save(path);
  EXPECT_EQ(sqlite3(path, "SELECT value FROM properties WHERE name = 'tce_database_version'"), "1\n");
}

TEST_F(document_test, failed_move_keeps_the_document_usable) {
  doc.create_new();
  const std::string temporary = doc.path();
  doc.add_service_area();
  // The directory does not exist, so the file cannot be moved there.
  EXPECT_EQ(failure_of([&] { doc.save(file("missing-dir/x.tarv-config")); }),
            "unable to save under new name, please select a differnt name");
  EXPECT_TRUE(doc.is_open());
  EXPECT_FALSE(doc.named());
  // After the failed move the document goes on with its temporary file, still without a name.
  EXPECT_EQ(doc.path(), temporary);
  EXPECT_TRUE(fs::exists(temporary));

  doc.add_service_area();
  const std::string path = file("second-try.tarv-config");
  doc.save(path);
  // Two areas, one added before the failed save and one after it, so neither the old change nor
  // the new one was lost.
  EXPECT_EQ(sqlite3(path, "SELECT count(*) FROM service_areas"), "2\n");
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(document_test, close_discards_what_was_not_saved) {
  doc.create_new();
  const std::string path = file("doc.tarv-config");
  doc.add_service_area();
  doc.save(path);
  // This area and the property below are added after the save, so they are still pending when the
  // document closes.
  doc.add_service_area();
  doc.put_int_property("wan-rate", 512);
  doc.close();
  EXPECT_FALSE(doc.is_open());
  // The file holds only the area that was there at the save.
  EXPECT_EQ(sqlite3(path, "SELECT count(*) FROM service_areas"), "1\n");

  doc.open_file(path, nullptr);
  EXPECT_TRUE(doc.named());
  EXPECT_FALSE(doc.dirty());
  EXPECT_EQ(doc.list_service_area_ids().size(), 1u);
  // wan-rate does not set the dirty flag, but it is lost like any other change when the document
  // closes without a save.
  EXPECT_FALSE(doc.get_int_property("wan-rate").has_value());
}

TEST_F(document_test, open_and_closed_state_errors) {
  EXPECT_EQ(failure_of([&] { doc.close(); }), "database not open");
  EXPECT_EQ(failure_of([&] { doc.add_service_area(); }), "database not open");
  EXPECT_EQ(failure_of([&] { doc.save(file("x")); }), "database not open");
  // Calls in the wrong state throw a logic_error, which sets them apart from failures of SQLite or
  // of the file.
  EXPECT_THROW(doc.close(), std::logic_error);
  doc.create_new();
  EXPECT_EQ(failure_of([&] { doc.create_new(); }), "database already open");
  // The path is that of the document already open, so the file itself is valid and only the state
  // of the object can be the reason.
  EXPECT_EQ(failure_of([&] { doc.open_file(doc.path(), nullptr); }), "database already open");
}

TEST_F(document_test, opening_what_is_not_a_document_leaves_nothing_open) {
  // Opening must not create the missing file as an empty database.
  EXPECT_THROW(doc.open_file(file("missing.tarv-config"), nullptr), sqlite::error);
  EXPECT_FALSE(doc.is_open());
  // The text is longer than SQLite's 100-byte file header, so it is judged by its content and not
  // taken for an empty file.
  const std::string text = tmp.dir().write("text.tarv-config", std::string(2048, 'x'));
  EXPECT_EQ(failure_of([&] { doc.open_file(text, nullptr); }), "file is not a database");
  EXPECT_FALSE(doc.is_open());
  // A failed open must leave the object ready for another document.
  EXPECT_NO_THROW(doc.create_new());
}

// One operation, run on a saved document with a single area, and whether it must set the dirty
// flag.
struct dirty_case {
  const char* name;
  std::function<void(tarv_document&, std::int64_t id)> change;
  bool dirty;
};

// Holds only the directory; the document is local to the test, so it is destroyed before the
// directory goes.
class dirty_rules : public testing::TestWithParam<dirty_case> {
 protected:
  tarv::testing::private_tmpdir tmp;
};

TEST_P(dirty_rules, change_sets_dirty_or_not) {
  tarv_document doc;
  doc.create_new();
  const std::int64_t id = doc.add_service_area();
  // Adding the area made the document dirty. Saving clears the flag, so whatever it shows
  // afterwards comes from the one change under test.
  doc.save(tmp.dir().file("d.tarv-config"));
  ASSERT_FALSE(doc.dirty());
  GetParam().change(doc, id);
  EXPECT_EQ(doc.dirty(), GetParam().dirty);
}

const std::uint8_t some_bytes[] = {1, 2, 3};

// Most changes set the flag, but two kinds do not: deleting modem configurations, and the
// properties address, wan-rate, wan-enable and tos-enable. Any caller that relies on the flag
// before closing has to know these, because such changes too are kept only by a save. The property
// "other" shows that the exception goes by name and not by the kind of call.
INSTANTIATE_TEST_SUITE_P(
    tarv_document, dirty_rules,
    testing::Values(
        dirty_case{"add_service_area", [](auto& d, auto) { d.add_service_area(); }, true},
        dirty_case{"delete_service_area", [](auto& d, auto id) { d.delete_service_area(id); }, true},
        dirty_case{"update_field",
                   [](auto& d, auto id) { d.update_service_area_field(id, service_area_column::description, "x"); },
                   true},
        dirty_case{"clear_configuration", [](auto& d, auto) { d.clear_configuration(); }, true},
        dirty_case{"put_modem_config", [](auto& d, auto id) { d.put_modem_config(id, 1, some_bytes); }, true},
        dirty_case{"delete_modem_configs", [](auto& d, auto id) { d.delete_modem_configs(id); }, false},
        dirty_case{"put_converter", [](auto& d, auto id) { d.put_converter(id, {}); }, true},
        dirty_case{"put_service_bounds", [](auto& d, auto id) { d.put_service_bounds(id, some_bytes); }, true},
        dirty_case{"put_coordinated_areas", [](auto& d, auto) { d.put_coordinated_areas(some_bytes); }, true},
        dirty_case{"address", [](auto& d, auto) { d.put_int_property("address", 0x0A000001); }, false},
        dirty_case{"wan_rate", [](auto& d, auto) { d.put_int_property("wan-rate", 128); }, false},
        dirty_case{"wan_enable", [](auto& d, auto) { d.put_int_property("wan-enable", 0); }, false},
        dirty_case{"tos_enable", [](auto& d, auto) { d.put_int_property("tos-enable", 0); }, false},
        dirty_case{"other_property", [](auto& d, auto) { d.put_int_property("other", 1); }, true},
        dirty_case{"reads",
                   [](auto& d, auto id) {
                     // No converter is stored for this area, so get_converter also shows that
                     // handing out the defaults does not write them.
                     d.read_service_areas();
                     d.get_converter(id);
                     d.get_coordinated_areas();
                     d.has_service_bounds(id);
                     d.for_each_modem_config(id, [](int, auto) {});
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
