// What the document stores: service areas and their typed-in fields, modem
// configurations, converter profiles, service bounds, coordinated areas and
// properties, with the failure texts of missing rows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "editor/document/tarv_document.h"
#include "tests/support/failure_of.h"
#include "tests/support/private_tmpdir.h"
#include "tests/unit/editor/sqlite_cli.h"

namespace {

using editor::bytes;
using editor::converter_profile;
using editor::service_area_column;
using editor::service_area_row;
using editor::tarv_document;
using tarv::testing::failure_of;

// Writes each kind of record through a tarv_document and reads it back, comparing values, row
// order and the texts of failures. Most tests work on the new, still unsaved document that the
// fixture makes, since reads see changes before they are saved. Where the stored form itself
// matters, a test saves to a file in the private directory and looks at it, or alters it, with the
// sqlite3 program. Altering it takes a fixed order: save, close, change the file, open again.
bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

class records_test : public testing::Test {
 protected:
  records_test() { doc.create_new(); }

  // Declared before doc, so the directory is there when create_new puts the temporary database in
  // it, and is removed only after doc is destroyed.
  tarv::testing::private_tmpdir tmp;
  tarv_document doc;
};

TEST_F(records_test, added_service_area_has_empty_values) {
  const std::int64_t id = doc.add_service_area();
  EXPECT_EQ(doc.list_service_area_ids(), std::vector<std::int64_t>{id});
  // The values follow the order of the table's columns: id, position, polarization, frequency,
  // bandwidth, description, options, freqbands.
  EXPECT_EQ(doc.read_service_area(id), (service_area_row{id, 0, 0, 0, 0, "", "", 0}));
  // An id without a row gives an empty optional, not a failure.
  EXPECT_FALSE(doc.read_service_area(id + 1).has_value());
}

TEST_F(records_test, inserted_rows_read_back_in_table_order) {
  // The quotes and the line break must survive storage unchanged.
  const service_area_row a{7, -45500000, 2, 1450000000, 36000000, "it's \"A\"", "ACU=1\nX", 2};
  // A frequency of 3000000000 is above the signed 32-bit limit of 2147483647, so the column has to
  // be written and read as 64 bits.
  const service_area_row b{3, 120000000, 1, 3000000000, 1000, "", "", 0};
  doc.insert_service_area(a);
  doc.insert_service_area(b);
  // Row 7 went in first, but rows come back by ascending id, so b with id 3 leads.
  EXPECT_EQ(doc.read_service_areas(), (std::vector<service_area_row>{b, a}));
  EXPECT_EQ(doc.list_service_area_ids(), (std::vector<std::int64_t>{3, 7}));
}

// One typed text and the integer it must become. The field function picks the member to compare,
// so that a single test body serves all the columns.
struct field_case {
  const char* name;
  service_area_column column;
  const char* text;
  std::function<std::int64_t(const service_area_row&)> field;
  std::int64_t stored;
};

// Joins the open document of records_test with the parameter, so each case starts from its own new
// document.
class field_edits : public records_test, public testing::WithParamInterface<field_case> {};

TEST_P(field_edits, text_becomes_the_stored_value) {
  const std::int64_t id = doc.add_service_area();
  doc.update_service_area_field(id, GetParam().column, GetParam().text);
  // Reads the whole row back from the document, which checks the conversion and the choice of
  // column together.
  EXPECT_EQ(GetParam().field(*doc.read_service_area(id)), GetParam().stored);
}

const auto position = [](const service_area_row& r) { return r.position; };
const auto polarization = [](const service_area_row& r) { return r.polarization; };
const auto frequency = [](const service_area_row& r) { return r.frequency; };
const auto bandwidth = [](const service_area_row& r) { return r.bandwidth; };
const auto band = [](const service_area_row& r) { return r.freqbands; };

// Positions are stored in millionths of a degree with west negative, so "45.5w" becomes -45500000.
// Frequencies are typed in MHz and bandwidths in kHz, and both are stored in Hz: "1450.5" becomes
// 1450500000 and "36000.25" becomes 36000250. "0.0000005e" is half a unit and rounds up to 1. A
// frequency that is not a number becomes 0 instead of being rejected, unlike a bad position,
// polarization or band.
INSTANTIATE_TEST_SUITE_P(
    tarv_document, field_edits,
    testing::Values(field_case{"west_lower_case", service_area_column::position, "45.5w", position, -45500000},
                    field_case{"east_after_blank", service_area_column::position, " 9.75 E", position, 9750000},
                    field_case{"rounds_half_up", service_area_column::position, "0.0000005e", position, 1},
                    field_case{"polarization_any_case", service_area_column::polarization, "vertical", polarization, 2},
                    field_case{"horizontal", service_area_column::polarization, "Horizontal", polarization, 1},
                    field_case{"none", service_area_column::polarization, "NONE", polarization, 0},
                    field_case{"frequency_mhz", service_area_column::frequency, "1450.5", frequency, 1450500000},
                    field_case{"frequency_not_a_number", service_area_column::frequency, "abc", frequency, 0},
                    field_case{"bandwidth_khz", service_area_column::bandwidth, "36000.25", bandwidth, 36000250},
                    field_case{"ku_band", service_area_column::freqbands, "ku-band", band, 2},
                    field_case{"ka_band", service_area_column::freqbands, "Ka-Band", band, 3},
                    field_case{"c_band", service_area_column::freqbands, "C-BAND", band, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(records_test, rejected_field_texts_leave_the_row_alone) {
  const std::int64_t id = doc.add_service_area();
  // Gives the row a value other than zero, so that a rejected text which cleared the position
  // would show.
  doc.update_service_area_field(id, service_area_column::position, "10e");
  // Saving resets the dirty flag, so the check at the end sees only what the rejected edits did.
  doc.save(tmp.dir().file("f.tarv-config"));
  EXPECT_EQ(failure_of([&] { doc.update_service_area_field(id, service_area_column::position, "45.5"); }),
            "must specifify east or west");
  EXPECT_EQ(failure_of([&] { doc.update_service_area_field(id, service_area_column::polarization, "up"); }),
            "invalid format");
  EXPECT_EQ(failure_of([&] { doc.update_service_area_field(id, service_area_column::freqbands, "L-Band"); }),
            "invalid format");
  // The position is still the 10 degrees set before, and the other fields keep the values of a new
  // row.
  EXPECT_EQ(doc.read_service_area(id), (service_area_row{id, 10000000, 0, 0, 0, "", "", 0}));
  EXPECT_FALSE(doc.dirty());
}

TEST_F(records_test, text_fields_are_stored_as_typed) {
  const std::int64_t id = doc.add_service_area();
  // The quote would end a string literal if the text were pasted into the statement, so it comes
  // back whole only when it is passed as a value.
  const std::string hostile = "x'); DROP TABLE service_areas; --";
  doc.update_service_area_field(id, service_area_column::description, hostile);
  doc.update_service_area_field(id, service_area_column::options, "A=1\nB=\"2\"");
  const auto row = *doc.read_service_area(id);
  EXPECT_EQ(row.description, hostile);
  EXPECT_EQ(row.options, "A=1\nB=\"2\"");
}

TEST_F(records_test, deleting_an_area_keeps_its_records_for_a_new_area_with_its_id) {
  const std::int64_t id = doc.add_service_area();
  doc.put_modem_config(id, editor::mdx50, text_bytes("K=V\n"));
  doc.put_service_bounds(id, text_bytes("SBM"));
  converter_profile profile;
  profile.tdm_reference_power_enabled = 1;
  doc.put_converter(id, profile);
  // Removes the row in service_areas only; the modem configuration, bounds and converter stay
  // under the same id.
  doc.delete_service_area(id);
  EXPECT_TRUE(doc.list_service_area_ids().empty());

  // With the table empty again the next area gets the id just freed, and the records left behind
  // belong to it from then on. Code that wants a blank area must delete those records itself.
  EXPECT_EQ(doc.add_service_area(), id);
  EXPECT_EQ(doc.get_modem_config(id, editor::mdx50), text_bytes("K=V\n"));
  EXPECT_TRUE(doc.has_service_bounds(id));
  EXPECT_EQ(doc.get_converter(id), profile);
}

TEST_F(records_test, clear_configuration_keeps_the_properties) {
  const std::int64_t id = doc.add_service_area();
  doc.put_modem_config(id, editor::mdx30, text_bytes("a"));
  doc.put_converter(id, {});
  doc.put_service_bounds(id, text_bytes("b"));
  // Replaces the address that a new document already has, so the number of properties stays at
  // three.
  doc.put_int_property("address", 0x0A000002);
  doc.clear_configuration();
  const std::string path = tmp.dir().file("c.tarv-config");
  doc.save(path);
  // The first number adds up the rows of the four configuration tables and must be 0. The second
  // counts the properties that remain: address, coordinated-areas and tce_database_version.
  EXPECT_EQ(tarv::testing::sqlite3(path,
                                   "SELECT (SELECT count(*) FROM service_areas) + (SELECT count(*) FROM converters)"
                                   " + (SELECT count(*) FROM service_bounds) + (SELECT count(*) FROM modem_configs),"
                                   " (SELECT count(*) FROM properties)"),
            "0|3\n");
}

TEST_F(records_test, modem_configs_per_type) {
  doc.put_modem_config(4, editor::mdx30, text_bytes("A=0\n"));
  doc.put_modem_config(4, editor::mdx80, text_bytes("C=2\n"));
  // Same id and type as the first call, so this replaces "A=0" and does not add a row.
  doc.put_modem_config(4, editor::mdx30, text_bytes("A=1\n"));
  doc.put_modem_config(5, editor::mdx50, text_bytes("B=1\n"));

  std::vector<std::pair<int, std::string>> seen;
  doc.for_each_modem_config(4, [&](int type, std::span<const std::uint8_t> content) {
    // The span is only a view of the content, so the bytes are copied into a string to be kept
    // after the callback returns.
    seen.emplace_back(type, std::string(content.begin(), content.end()));
  });
  // The types arrive in ascending order as their stored numbers, 0 for mdx30 and 2 for mdx80. Area
  // 5 is not visited.
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{0, "A=1\n"}, {2, "C=2\n"}}));
  EXPECT_EQ(doc.get_modem_config(5, editor::mdx50), text_bytes("B=1\n"));
  // Area 5 has a configuration, but of another type; the lookup needs both id and type to match.
  EXPECT_EQ(failure_of([&] { doc.get_modem_config(5, editor::mdx30); }),
            "modem config not found for specified service area");

  // Removes all types of area 4 at once and must leave area 5 alone.
  doc.delete_modem_configs(4);
  EXPECT_EQ(failure_of([&] { doc.get_modem_config(4, editor::mdx80); }),
            "modem config not found for specified service area");
  EXPECT_NO_THROW(doc.get_modem_config(5, editor::mdx50));
}

TEST_F(records_test, converter_profile_defaults_and_round_trip) {
  // No converter was stored under 9, and that reads as a default profile where a missing modem
  // configuration would throw.
  EXPECT_EQ(doc.get_converter(9), converter_profile{});
  converter_profile profile;
  profile.tdm_reference_power = -150;
  profile.up = {1, 250000000, 70000000, 12750000000, 1};
  profile.down.enabled = 1;
  doc.put_converter(9, profile);
  // The second store under the same id must replace the row, not fail on the primary key.
  doc.put_converter(9, profile);
  EXPECT_EQ(doc.get_converter(9), profile);
}

TEST_F(records_test, short_stored_converter_keeps_the_defaults_after_it) {
  const std::string path = tmp.dir().file("conv.tarv-config");
  doc.save(path);
  // The document lets go of the file before another program writes to it.
  doc.close();
  // Two bytes cover only the power: 30 00, low byte first, is 0x30. The other blob has 70 bytes,
  // nine more than a record, and the surplus is ignored.
  tarv::testing::sqlite3(path, "INSERT INTO converters VALUES (5, x'3000'), (6, zeroblob(70))");
  // A null callback will do here, because a file of the current version is opened without a
  // question.
  doc.open_file(path, nullptr);

  converter_profile expected;
  expected.tdm_reference_power = 0x30;
  EXPECT_EQ(doc.get_converter(5), expected);
  // The enable byte and the reserved field are zero by default, so only the members with other
  // defaults need clearing.
  converter_profile zeros;
  zeros.tdm_reference_power = 0;
  zeros.up = {0, 0, 0, 0, 0};
  zeros.down = {0, 0, 0, 0, 0};
  EXPECT_EQ(doc.get_converter(6), zeros);
}

TEST_F(records_test, service_bounds_stored_as_given) {
  EXPECT_FALSE(doc.has_service_bounds(2));
  EXPECT_EQ(failure_of([&] { doc.get_service_bounds(2); }), "service bounds not found for specified service area");
  doc.put_service_bounds(2, text_bytes("first"));
  // A second store replaces the first.
  doc.put_service_bounds(2, text_bytes("second"));
  EXPECT_TRUE(doc.has_service_bounds(2));
  EXPECT_EQ(doc.get_service_bounds(2), text_bytes("second"));
  // An empty record is still a record: reading it gives no bytes, while a missing one throws.
  doc.put_service_bounds(3, {});
  EXPECT_TRUE(doc.get_service_bounds(3).empty());
}

TEST_F(records_test, coordinated_areas_stored_as_given) {
  EXPECT_TRUE(doc.has_coordinated_areas());
  // A new document starts with a valid empty list: the letters CAM, format 1 and a count of zero.
  EXPECT_EQ(doc.get_coordinated_areas(), (bytes{0x43, 0x41, 0x4D, 0x01, 0, 0, 0, 0}));
  // The content is not parsed on the way in, so bytes without that header are accepted too.
  doc.put_coordinated_areas(text_bytes("any bytes"));
  EXPECT_EQ(doc.get_coordinated_areas(), text_bytes("any bytes"));

  const std::string path = tmp.dir().file("ca.tarv-config");
  doc.save(path);
  doc.close();
  // A new document always has this property, so the missing case has to be made from outside.
  tarv::testing::sqlite3(path, "DELETE FROM properties WHERE name = 'coordinated-areas'");
  doc.open_file(path, nullptr);
  EXPECT_FALSE(doc.has_coordinated_areas());
  EXPECT_EQ(failure_of([&] { doc.get_coordinated_areas(); }), "coordinated areas not found");
}

TEST_F(records_test, integer_properties) {
  EXPECT_EQ(doc.get_int_property("tce_database_version"), 1);
  EXPECT_EQ(doc.get_int_property("address"), 0);
  // A missing property can be read in three ways: an empty optional, the caller's fallback, or a
  // failure from require_int_property.
  EXPECT_FALSE(doc.get_int_property("wan-rate").has_value());
  EXPECT_EQ(doc.get_int_property("wan-rate", 256), 256);
  EXPECT_EQ(failure_of([&] { doc.require_int_property("wan-rate"); }), "property not found!");
  doc.put_int_property("wan-rate", 1024);
  // 0xC0A80001 is 3232235521, above the signed 32-bit range, and must come back positive.
  doc.put_int_property("address", 0xC0A80001);
  EXPECT_EQ(doc.get_int_property("wan-rate", 256), 1024);
  EXPECT_EQ(doc.require_int_property("address"), 0xC0A80001);
}

}  // namespace
