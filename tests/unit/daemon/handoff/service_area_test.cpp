// The service area file, the table's loading with its bound files, the two
// table commands, and the editor's table text read by the daemon.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "common/geo/service_bound_file.h"
#include "common/io/replace_file.h"
#include "common/mcmd/catalogue.h"
#include "common/param/parameter_set.h"
#include "daemon/core/event.h"
#include "daemon/geo/map_manager.h"
#include "daemon/handoff/service_area.h"
#include "daemon/handoff/tarv_manager.h"
#include "daemon/upload/upload_manager.h"
#include "editor/exchange/service_area_table.h"
#include "tests/support/bytes.h"
#include "tests/support/dispatch.h"
#include "tests/support/factory_defaults.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace tarv::testing;
using kvnd::service_area;

// Gathers the ids in the order in which the table yields its entries, so comparing the result with
// a literal vector checks that order as well as the content.
std::vector<std::uint32_t> ids_of(const kvnd::service_area_table& table) {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, area] : table) ids.push_back(id);
  return ids;
}

// The columns are id, reserved1, frequency, bandwidth, orbital position, reserved2, polarization,
// description, options and frequency band. The escaped quotes inside the description make each
// case that uses this line also prove that the reader does not end a string at an escaped quote.
const std::string area_1 = "1,0,1450000000,2000000,-30000000,0,1,\"Atlantic \\\"East\\\"\",\"rfselect=2\",2\n";
const std::string area_2 = "2,0,1450000000,2000000,-30000000,0,2,\"Two\",\"\",2\n";

// One file content with what must come of it. ids is what the table holds afterwards, after a
// failure too; error is the exact message, and nullopt means that loading must not throw. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct file_case {
  const char* name;
  std::string content;
  std::vector<std::uint32_t> ids;
  std::optional<std::string> error;
};

class service_area_file : public testing::TestWithParam<file_case> {};

// The table is created outside the call that may throw, so the entries added before the failing
// line can still be examined afterwards. The check of the ids stands after both branches for that
// reason.
TEST_P(service_area_file, reads_entries_up_to_the_failing_line) {
  scratch_dir dir;
  const std::string path = dir.write("service-areas", GetParam().content);
  kvnd::service_area_table table;
  if (GetParam().error) {
    EXPECT_THAT([&] { kvnd::load_service_area_file(path, table); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq(*GetParam().error)));
  } else {
    kvnd::load_service_area_file(path, table);
  }
  EXPECT_EQ(ids_of(table), GetParam().ids);
}

// A header of version 1 or none at all gives an empty table without an error, while another "#"
// word is refused. Reading ends at the first bad line: entry 4 after the unclosed entry 3 is well
// formed and still absent. A repeated id is skipped silently. The explicit length 6 keeps the NUL
// in the factory content. In the long line the closing quote would be character 1116 (15 before
// the text, then 1100), so the cut at 1023 removes it and the string counts as unterminated.
INSTANTIATE_TEST_SUITE_P(
    cases, service_area_file,
    testing::Values(
        file_case{"factory_empty_table", std::string("#sam1\0", 6), {}, std::nullopt},
        file_case{"version_1_entries_are_not_read", "#sam1\n" + area_1, {}, std::nullopt},
        file_case{"two_entries", "#sam2\n" + area_1 + area_2, {1, 2}, std::nullopt},
        file_case{"later_versions_read_too", "#sam7\n" + area_2, {2}, std::nullopt},
        file_case{"no_header_means_no_entries", area_1 + area_2, {}, std::nullopt},
        file_case{"empty_lines_and_leading_blanks",
                  "#sam2\n\n" + std::string("  3, 0, 1, 2, -4, 0, 0, \"x\", \"\", 1\n\n"),
                  {3},
                  std::nullopt},
        file_case{"first_one_wins", "#sam2\n" + area_1 + "1,0,1,1,1,0,0,\"dup\",\"\",0\n", {1}, std::nullopt},
        file_case{"not_a_sam_file", "#config\n" + area_1, {}, "invalid SAM file"},
        file_case{"unterminated_description_keeps_earlier_lines",
                  "#sam2\n" + area_1 + area_2 + "3,0,1,1,1,0,0,\"never closed\n" + "4,0,1,1,1,0,0,\"x\",\"\",0\n",
                  {1, 2},
                  "invalid string literal"},
        file_case{"missing_opening_quote", "#sam2\n5,0,1,1,1,0,0,bare,\"\",0\n", {}, "invalid string literal"},
        file_case{"bad_escape",
                  "#sam2\n5,0,1,1,1,0,0,\"tab\\there\",\"\",0\n",
                  {},
                  "invalid escape sequence in string literal"},
        file_case{"wrong_separator",
                  "#sam2\n" + area_2 + "5;0,1,1,1,0,0,\"x\",\"\",0\n",
                  {2},
                  "Expected ',' in input stream"},
        file_case{"number_that_does_not_parse",
                  "#sam2\nfive,0,1,1,1,0,0,\"x\",\"\",0\n",
                  {},
                  "Expected a number in input stream"},
        file_case{"line_longer_than_1023_is_cut",
                  "#sam2\n6,0,1,1,1,0,0,\"" + std::string(1100, 'd') + "\",\"\",0\n",
                  {},
                  "invalid string literal"}),
    [](const auto& info) { return std::string(info.param.name); });

// The id column is unsigned, so -1 is stored as 4294967295 and must be looked up by that number.
// Position, reserved2 and band keep their sign. The description uses the four accepted escapes:
// double quote, single quote, backslash and n.
TEST(service_area_file_fields, escapes_and_signed_values) {
  scratch_dir dir;
  const std::string path =
      dir.write("service-areas", "#sam2\n-1,7,4294967295,10,-2000000,-9,2,\"q\\\" s\\' b\\\\ n\\n\",\"opt=1\",-3\n");
  kvnd::service_area_table table;
  kvnd::load_service_area_file(path, table);
  const service_area& area = table.find(4294967295u);
  EXPECT_EQ(area.reserved1, 7u);
  EXPECT_EQ(area.frequency, 4294967295u);
  EXPECT_EQ(area.orbital_position, -2000000);
  EXPECT_EQ(area.reserved2, -9);
  EXPECT_EQ(area.description, "q\" s' b\\ n\n");
  EXPECT_EQ(area.options, "opt=1");
  EXPECT_EQ(area.frequency_band, -3);
  // Looking up an unknown id throws instead of returning an empty entry, and the message carries
  // the id.
  EXPECT_THAT([&] { table.find(5); },
              testing::ThrowsMessage<not_found>(testing::StrEq("The service area identified by '5' was not found!")));
  // A file that does not exist is no error, and loading it does not clear the table: the one entry
  // read before is still there.
  kvnd::load_service_area_file(dir.file("missing"), table);
  EXPECT_EQ(table.size(), 1u);
}

// Collects event texts by registering itself as the process-wide sink. The destructor sets the
// sink back to null, since the pointer would otherwise dangle once the fixture is gone. Severity
// and category are dropped.
class recorded_events : public kvnd::event_sink {
 public:
  recorded_events() { kvnd::set_event_sink(this); }
  ~recorded_events() override { kvnd::set_event_sink(nullptr); }
  void write(kvnd::severity, kvnd::category, std::string_view text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

// The engine is declared last and therefore destroyed first, while the parameters, the event sink
// and the upload manager still exist.
class engine_table : public testing::Test {
 protected:
  // The factory defaults go in first so that the settings after them win. The three map files are
  // named but never created, which keeps the map free of shorelines and coordinated areas.
  engine_table() {
    read_factory_defaults(params);
    params.set("CONFIG-ROOT", 0, dir.path().string() + "/");
    params.set("SHORELINE-MAP-DATA", 0, dir.file("none.dat"));
    params.set("SHORELINE-MAP-INDEX", 0, dir.file("none.idx"));
    params.set("COORDINATED-AREA-MAP", 0, dir.file("none.cam"));
  }
  // Writes one triangular bound whose id is ten times the area's: area 1 gets bound 10 in
  // service-bounds-1. That is the pair the tests ask the map for.
  void write_bound(std::uint32_t area) {
    const auto bytes = kvnd::geo::write_service_bound_file({{area * 10, "b", {{0, 0}, {1, 0}, {1, 1}}, {}}});
    io::replace_file(dir.file("service-bounds-" + std::to_string(area)),
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  scratch_dir dir;
  kvnd::parameter_set params;
  recorded_events events;
  kvnd::upload_manager uploads;  // takes the transfer items
  kvnd::tarv_manager engine;
};

// Only area 1 gets a bound file. Area 2 must end up with no polygons and without an event, which
// the last expectation proves by requiring an empty event list.
TEST_F(engine_table, loading_reads_the_bound_file_of_every_area) {
  dir.write("service-areas", "#sam2\n" + area_1 + area_2);
  write_bound(1);
  engine.load({params, true});
  EXPECT_EQ(ids_of(engine.service_areas()), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(engine.map().has_bound_polygon(1, 10));
  EXPECT_TRUE(engine.map().get_bound_polygons(2).empty()) << "a missing bound file is no failure";
  EXPECT_TRUE(events.texts.empty());
}

// The second entry breaks at its first separator. The exception does not leave load(); it arrives
// as an event, and entry 1 stays in the table. Area 1 has a bound file on disk, so the missing
// polygon shows that the bound step was skipped, not that there was nothing to read.
TEST_F(engine_table, failing_file_stops_the_loading_and_is_reported) {
  dir.write("service-areas", "#sam2\n" + area_1 + "2;\n");
  write_bound(1);
  engine.load({params, true});
  EXPECT_EQ(ids_of(engine.service_areas()), (std::vector<std::uint32_t>{1}));
  EXPECT_FALSE(engine.map().has_bound_polygon(1, 10)) << "no bound file is loaded after a failure";
  EXPECT_THAT(events.texts,
              testing::ElementsAre("Expected ',' in input stream error while loading service area table"));
}

// The file lists 12, 3, 9, 5, and the replies show the table ordered by id: 3, 5, 9, 12. The list
// request holds a start index and a maximum count, not a page number: (1, 2) gives 5 and 9. The
// reply gives the table's size, then the number of records returned, so a start beyond the end
// answers 4 and 0.
TEST_F(engine_table, read_and_list_commands) {
  dir.write("service-areas", "#sam2\n" + std::string("12,0,1,1,1,0,0,\"d\",\"\",0\n") +
                                 "3,0,1,1,1,0,0,\"c\",\"\",0\n9,0,1,1,1,0,0,\"b\",\"\",0\n" +
                                 "5,0,1,1,1,0,0,\"a\",\"\",0\n");
  engine.load({params, true});
  // Builds the expected wire record. The be32(1) before the text is the description's length, so
  // this helper is right only for descriptions of one character; the be32(0) after it is the
  // length of the empty options.
  auto record = [](std::uint32_t id, const char* description) {
    return be32(id) + be32(0) + be32(1) + be32(1) + be32(1) + be32(0) + be32(0) + be32(1) + text(description) +
           be32(0) + be32(0);
  };
  EXPECT_EQ(dispatch(code::read_service_area, be32(9)), hex("00") + be32(1) + record(9, "b"));
  EXPECT_EQ(dispatch(code::read_service_area_wide, be32(9)), hex("00") + be32(1) + record(9, "b"));
  EXPECT_EQ(dispatch(code::read_service_area, be32(4)), hex("81") + text("Invalid service area id requested!"));
  EXPECT_EQ(dispatch(code::list_service_areas, be32(1) + be32(2)),
            hex("00") + be32(4) + be32(2) + record(5, "a") + record(9, "b"));
  EXPECT_EQ(dispatch(code::list_service_areas_wide, be32(3) + be32(10)),
            hex("00") + be32(4) + be32(1) + record(12, "d"));
  EXPECT_EQ(dispatch(code::list_service_areas, be32(9) + be32(10)), hex("00") + be32(4) + be32(0));
}

// The line break in the first description has to be written as an escape, because the daemon reads
// line by line and would find an unclosed string. The second row uses an id and a frequency above
// 2147483647, which a signed 32-bit column would spoil.
TEST(editor_and_daemon, table_text_written_by_the_editor_reads_back_into_the_same_records) {
  // Declared before the document so that it is destroyed after it.
  const private_tmpdir tmp;  // the new document's file goes with it
  editor::tarv_document document;
  document.create_new();
  const std::vector<editor::service_area_row> rows = {
      {7, -30000000, 1, 1450000000, 2000000, "Quote \" back \\ line\nbreak ' single", "rfselect=2", 2},
      {3000000000, 180000000, 2, 3000000000, 36000000, "", "", 3},
  };
  for (const auto& row : rows) document.insert_service_area(row);
  std::ostringstream text;
  editor::write_service_area_table(document, text);

  scratch_dir dir;
  kvnd::service_area_table table;
  kvnd::load_service_area_file(dir.write("service-areas", text.str()), table);
  ASSERT_EQ(table.size(), rows.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const service_area& area = table.find(static_cast<std::uint32_t>(row.id));
    EXPECT_EQ(area.orbital_position, row.position);
    EXPECT_EQ(area.polarization, row.polarization);
    EXPECT_EQ(area.frequency, static_cast<std::uint32_t>(row.frequency));
    EXPECT_EQ(area.bandwidth, static_cast<std::uint32_t>(row.bandwidth));
    EXPECT_EQ(area.description, row.description);
    EXPECT_EQ(area.options, row.options);
    EXPECT_EQ(area.frequency_band, row.freqbands);
    // The editor's row has no reserved columns; the written text must fill them with zeros to keep
    // the later columns in place.
    EXPECT_EQ(area.reserved1, 0u);
    EXPECT_EQ(area.reserved2, 0);
  }
}

}  // namespace
