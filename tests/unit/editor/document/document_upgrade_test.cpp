// Opening databases of older and newer formats: the question, the upgrade
// steps from an unversioned database and from version 0, and the refusals.
// The old databases are built here with raw SQL through the sqlite3 program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "editor/document/tarv_document.h"
#include "tests/support/bytes.h"
#include "tests/support/failure_of.h"
#include "tests/support/private_tmpdir.h"
#include "tests/unit/editor/sqlite_cli.h"

namespace {

using editor::tarv_document;
using tarv::testing::bytes;
using tarv::testing::failure_of;
using tarv::testing::hex;
using tarv::testing::sqlite3;

// A service bound without header: one polygon of three vertices.
constexpr const char* headerless_bounds = "01000000 03000000 0A000000 14000000 1E000000 28000000 32000000 3C000000";
// The extended form behind 0x76543210: polygon 5 named "ab", no vertices, one
// switching entry.
constexpr const char* magic_bounds = "10325476 01000000 05000000 02000000 6162 00000000 01000000 00400000 CA010406";
// Coordinated areas without header: area 7, transmission forbidden, extra 0x0102, no vertices.
constexpr const char* headerless_areas = "01000000 07000000 00 0201 00000000";

// The old form has only a polygon count, a vertex count and the coordinates. The upgrade puts SBM
// and format 1 in front and fills in what the old form lacks: polygon id 0 and name length 0
// before the vertices, and a count of 0 switching entries after them.
const bytes headerless_bounds_v1 =
    hex("53 42 4D 01 01 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00"
        " 0A 00 00 00 14 00 00 00 1E 00 00 00 28 00 00 00 32 00 00 00 3C 00 00 00 00 00 00 00");
// The extended form already has those fields, so its four magic bytes are replaced by the four
// header bytes and the rest is copied as it is.
const bytes magic_bounds_v1 =
    hex("53 42 4D 01 01 00 00 00 05 00 00 00 02 00 00 00 61 62 00 00 00 00 01 00 00 00 00 40 00 00 CA 01 04 06");
// The CAM header goes in front, the area's number, flag and extra value are kept, and more zero
// bytes follow them than the four of the old vertex count.
const bytes headerless_areas_v1 =
    hex("43 41 4D 01 01 00 00 00 07 00 00 00 00 02 01 00 00 00 00 00 00 00 00 00 00 00 00");

// Turns spaced hex digits into an SQLite blob literal, so "01 02" becomes x'0102'.
std::string blob(const char* hex_digits) {
  std::string digits;
  for (const char* c = hex_digits; *c != '\0'; ++c) {
    // SQLite accepts only hex digits between the quotes, so the spaces that group the constants
    // for reading must go.
    if (*c != ' ') digits += *c;
  }
  return "x'" + digits + "'";
}

// The tables an editor before the format versions made; databases that carry
// "config_info" already had the options column.
std::string unversioned_database(bool with_config_info) {
  // Neither variant has a version property, a converters table or an extra_blocks table, so the
  // upgrade has to supply them. Id 4 has a modem configuration and bounds but no service area,
  // which shows that records are converted table by table and not by way of the areas. The options
  // column, the matching INSERT and the config_info row all follow the flag, because the number of
  // values must fit the number of columns.
  return std::string(
             "CREATE TABLE properties (name TEXT PRIMARY KEY UNIQUE NOT NULL, value);"
             "CREATE TABLE service_areas (id INTEGER PRIMARY KEY UNIQUE NOT NULL, position INTEGER,"
             " polarization INTEGER, frequency INTEGER, bandwidth INTEGER, description TEXT") +
         (with_config_info ? ", options TEXT);" : ");") +
         "CREATE TABLE modem_configs (id INTEGER PRIMARY KEY UNIQUE NOT NULL, content BLOB);"
         "CREATE TABLE service_bounds (id INTEGER PRIMARY KEY UNIQUE NOT NULL, content BLOB);" +
         (with_config_info ? "INSERT INTO service_areas VALUES (3, -45000000, 1, 1450000000, 36000000, 'old', 'ACU');"
                           : "INSERT INTO service_areas VALUES (3, -45000000, 1, 1450000000, 36000000, 'old');") +
         "INSERT INTO modem_configs VALUES (3, x'413D310A'), (4, x'423D320A');"
         "INSERT INTO service_bounds VALUES (3, " +
         blob(headerless_bounds) + "), (4, " + blob(magic_bounds) +
         ");"
         "INSERT INTO properties VALUES ('coordinated-areas', " +
         blob(headerless_areas) + ");" +
         (with_config_info ? "INSERT INTO properties VALUES ('config_info', x'00');" : "");
}

// Version 0: converters, extra_blocks and options, but modem_configs without
// its modem type and service_areas without a band.
const std::string version_0_database =
    "CREATE TABLE properties (name TEXT PRIMARY KEY UNIQUE NOT NULL, value);"
    "CREATE TABLE service_areas (id INTEGER PRIMARY KEY UNIQUE NOT NULL, position INTEGER, polarization INTEGER,"
    " frequency INTEGER, bandwidth INTEGER, description TEXT, options TEXT);"
    "CREATE TABLE modem_configs (id INTEGER PRIMARY KEY UNIQUE NOT NULL, content BLOB);"
    "CREATE TABLE converters (id INTEGER PRIMARY KEY UNIQUE NOT NULL, converter_data BLOB);"
    "CREATE TABLE service_bounds (id INTEGER PRIMARY KEY UNIQUE NOT NULL, content BLOB);"
    "CREATE TABLE extra_blocks (id INTEGER PRIMARY KEY UNIQUE NOT NULL, extra_settings BLOB NOT NULL);"
    "INSERT INTO modem_configs VALUES (3, x'413D310A');"
    "INSERT INTO properties VALUES ('tce_database_version', 0);"
    "INSERT INTO properties VALUES ('coordinated-areas', x'43414D0100000000');";

// Builds an old database with the sqlite3 program, opens it through the document and counts how
// often the upgrade question is asked.
class upgrade_test : public testing::Test {
 protected:
  // The file name is fixed, so a test can make one database only.
  std::string make(const std::string& sql) {
    const std::string path = tmp.dir().file("old.tarv-config");
    sqlite3(path, sql);
    return path;
  }
  // The callback counts its calls in the fixture through the captured this pointer, so a test can
  // tell a declined question from one that was not asked.
  tarv_document::confirm_upgrade answer(bool yes) {
    return [this, yes] {
      ++questions;
      return yes;
    };
  }
  // Goes through the separate program, so it shows what is committed in the file and not what the
  // document has pending.
  std::string columns(const std::string& path, const char* table) {
    return sqlite3(path, std::string("SELECT group_concat(name, ',') FROM pragma_table_info('") + table + "')");
  }

  tarv::testing::private_tmpdir tmp;
  tarv_document doc;
  int questions = 0;
};

// The parameter says whether the old database carries config_info and the options column.
class unversioned : public upgrade_test, public testing::WithParamInterface<bool> {};

TEST_P(unversioned, yes_upgrades_to_version_1) {
  const bool with_config_info = GetParam();
  const std::string path = make(unversioned_database(with_config_info));
  doc.open_file(path, answer(true));

  EXPECT_EQ(questions, 1);
  // The upgrade of an unversioned database counts as an unsaved change, and it reaches the file
  // only with the save below.
  EXPECT_TRUE(doc.dirty());
  // The document was opened from a file, so save needs no name.
  EXPECT_TRUE(doc.named());
  EXPECT_EQ(doc.get_int_property("tce_database_version"), 1);
  // The upgrade removes this marker; in the variant without it there was nothing to remove.
  EXPECT_FALSE(doc.get_int_property("config_info").has_value());
  // Configurations from before the modem types are filed under mdx30.
  EXPECT_EQ(doc.get_modem_config(3, editor::mdx30), (bytes{'A', '=', '1', '\n'}));
  EXPECT_EQ(doc.get_modem_config(4, editor::mdx30), (bytes{'B', '=', '2', '\n'}));
  EXPECT_EQ(tarv::testing::to_hex(doc.get_service_bounds(3)), tarv::testing::to_hex(headerless_bounds_v1));
  EXPECT_EQ(tarv::testing::to_hex(doc.get_service_bounds(4)), tarv::testing::to_hex(magic_bounds_v1));
  EXPECT_EQ(tarv::testing::to_hex(doc.get_coordinated_areas()), tarv::testing::to_hex(headerless_areas_v1));
  // Without an options column in the old table the field reads as an empty string. The band is new
  // in both variants and starts at 0.
  EXPECT_EQ(doc.read_service_area(3),
            (editor::service_area_row{3, -45000000, 1, 1450000000, 36000000, "old", with_config_info ? "ACU" : "", 0}));

  // Commits the upgrade, so that the queries through the sqlite3 program can see it.
  doc.save();
  EXPECT_EQ(columns(path, "modem_configs"), "id,content,modem_type\n");
  EXPECT_EQ(columns(path, "service_areas"),
            "id,position,polarization,frequency,bandwidth,description,options,freqbands\n");
  EXPECT_EQ(columns(path, "converters"), "id,converter_data\n");
  EXPECT_EQ(columns(path, "extra_blocks"), "id,extra_settings\n");
  EXPECT_EQ(sqlite3(path, "SELECT id, modem_type FROM modem_configs ORDER BY id"), "3|0\n4|0\n");
  EXPECT_EQ(sqlite3(path, "SELECT value FROM properties WHERE name = 'tce_database_version'"), "1\n");

  // The key is now id and type together, so a second configuration for area 3 stands beside the
  // first. With id alone as the key it would collide with it or replace it.
  doc.put_modem_config(3, editor::mdx50, bytes{'C'});
  EXPECT_EQ(doc.get_modem_config(3, editor::mdx30), (bytes{'A', '=', '1', '\n'}));
}

INSTANTIATE_TEST_SUITE_P(tarv_document, unversioned, testing::Bool(),
                         [](const auto& info) { return info.param ? "with_config_info" : "without_config_info"; });

TEST_F(upgrade_test, declining_leaves_nothing_open_and_the_file_as_it_was) {
  const std::string path = make(unversioned_database(false));
  try {
    // Declining throws, so the next line is reached only if the document opened anyway.
    doc.open_file(path, answer(false));
    FAIL() << "an unversioned database opened without the upgrade";
  } catch (const tarv_document::open_downrev_error& e) {
    EXPECT_STREQ(e.what(), "Cannot open a down-rev database.");
  }
  EXPECT_EQ(questions, 1);
  EXPECT_FALSE(doc.is_open());
  // The table still has its two old columns, so nothing was changed before the answer.
  EXPECT_EQ(columns(path, "modem_configs"), "id,content\n");
  // A null callback counts as a no. That the second open gets as far as this error also shows that
  // the first one left the document closed.
  EXPECT_THROW(doc.open_file(path, nullptr), tarv_document::open_downrev_error);
  EXPECT_FALSE(doc.is_open());
}

TEST_F(upgrade_test, version_0_upgrade_is_not_a_change_to_save) {
  const std::string path = make(version_0_database);
  doc.open_file(path, answer(true));
  EXPECT_EQ(questions, 1);
  // Unlike the unversioned case, this upgrade does not set the dirty flag, so a caller that goes
  // by the flag will not offer to save.
  EXPECT_FALSE(doc.dirty());
  EXPECT_EQ(doc.get_int_property("tce_database_version"), 1);
  EXPECT_EQ(doc.get_modem_config(3, editor::mdx30), (bytes{'A', '=', '1', '\n'}));
  EXPECT_EQ(doc.read_service_areas().size(), 0u);
  doc.close();

  // Closing without a save drops the upgrade. The file stays at version 0, so the next open asks
  // again.
  EXPECT_EQ(sqlite3(path, "SELECT value FROM properties WHERE name = 'tce_database_version'"), "0\n");
  EXPECT_EQ(columns(path, "modem_configs"), "id,content\n");
}

TEST_F(upgrade_test, version_0_with_tables_already_rebuilt_still_opens) {
  // The version says 0, but modem_type and freqbands are already there, so adding the columns
  // blindly would fail on a duplicate name.
  const std::string path = make(
      "CREATE TABLE properties (name TEXT PRIMARY KEY UNIQUE NOT NULL, value);"
      "CREATE TABLE service_areas (id INTEGER PRIMARY KEY UNIQUE NOT NULL, position INTEGER, polarization INTEGER,"
      " frequency INTEGER, bandwidth INTEGER, description TEXT, options TEXT, freqbands INTEGER DEFAULT 0);"
      "CREATE TABLE modem_configs (id INTEGER NOT NULL, content BLOB, modem_type INTEGER DEFAULT 0 NOT NULL,"
      " PRIMARY KEY (id, modem_type));"
      "INSERT INTO modem_configs VALUES (3, x'41', 2);"
      "INSERT INTO properties VALUES ('tce_database_version', 0);");
  doc.open_file(path, answer(true));
  EXPECT_EQ(doc.get_int_property("tce_database_version"), 1);
  // The row was stored with modem type 2 and must keep it; rebuilding the table as if it were old
  // would move it to mdx30, type 0.
  EXPECT_EQ(doc.get_modem_config(3, editor::mdx80), bytes{'A'});
}

TEST_F(upgrade_test, newer_version_is_refused_without_a_question) {
  doc.create_new();
  const std::string path = tmp.dir().file("new.tarv-config");
  doc.save(path);
  doc.close();
  // A current document is raised to version 2, one above what the code supports.
  sqlite3(path, "UPDATE properties SET value = 2 WHERE name = 'tce_database_version'");

  EXPECT_EQ(failure_of([&] { doc.open_file(path, answer(true)); }), "Unsupported TCE database version!");
  // The answer would have been yes, so the refusal comes from the version alone, before any
  // question.
  EXPECT_EQ(questions, 0);
  EXPECT_FALSE(doc.is_open());
  // After the refusal the same object can be used again.
  EXPECT_NO_THROW(doc.create_new());
}

// A version below 0 other than the unversioned case still leads to the question, but no upgrade
// step applies to it.
TEST_F(upgrade_test, other_negative_version_opens_as_it_is_after_yes) {
  const std::string path = make(version_0_database + "UPDATE properties SET value = -3;");
  doc.open_file(path, answer(true));
  EXPECT_EQ(questions, 1);
  EXPECT_FALSE(doc.dirty());
  // The version is left at -3 and not set to 1, although the answer was yes.
  EXPECT_EQ(doc.get_int_property("tce_database_version"), -3);
}

TEST_F(upgrade_test, current_version_opens_without_a_question) {
  doc.create_new();
  const std::string path = tmp.dir().file("current.tarv-config");
  doc.save(path);
  doc.close();
  // The answer is no, so an unexpected question would also make the open fail.
  doc.open_file(path, answer(false));
  EXPECT_EQ(questions, 0);
  EXPECT_TRUE(doc.is_open());
}

TEST_F(upgrade_test, broken_record_stops_the_upgrade_inside_the_transaction) {
  // The damaged record announces one polygon with three vertices and ends there, so reading the
  // first coordinate runs out of data.
  const std::string path =
      make(unversioned_database(false) + "UPDATE service_bounds SET content = x'0100000003000000' WHERE id = 4;");
  EXPECT_EQ(failure_of([&] { doc.open_file(path, answer(true)); }),
            "Underflow error occured while reading service bounds data");
  // A failure inside the upgrade leaves the document open, unlike a refusal or a declined
  // question, so the caller has to close it.
  ASSERT_TRUE(doc.is_open());
  // Closing without a save discards the steps already taken, and the file keeps its old columns
  // and no version.
  doc.close();
  EXPECT_EQ(columns(path, "service_areas"), "id,position,polarization,frequency,bandwidth,description\n");
  EXPECT_EQ(sqlite3(path, "SELECT count(*) FROM properties WHERE name = 'tce_database_version'"), "0\n");
}

TEST_F(upgrade_test, later_coordinated_areas_format_stops_the_upgrade) {
  // The fourth byte of the header is the format. Here it is 2, where the upgrade knows only 1, so
  // the record is refused instead of being rewritten.
  const std::string path = make(unversioned_database(true) +
                                "UPDATE properties SET value = x'43414D0200000000' WHERE name = 'coordinated-areas';");
  EXPECT_EQ(failure_of([&] { doc.open_file(path, answer(true)); }), "Up-rev database formats are not supported.");
}

}  // namespace
