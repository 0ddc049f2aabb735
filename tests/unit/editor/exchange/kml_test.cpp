// KML exchange of one polygon: the exact document written, and the import
// rules for several polygons, odd coordinates and files that are not KML.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/exchange/kml.h"
#include "tests/support/failure_of.h"
#include "tests/support/scratch_dir.h"

namespace {

using editor::export_kml;
using editor::import_kml;
using editor::polygon_point;
using tarv::testing::failure_of;
using tarv::testing::read_file;
using tarv::testing::scratch_dir;

// Exports a triangle and compares the file byte for byte, then imports hand-built documents and
// checks the points, the warnings and the failure text. The fixture's target starts with one
// point, so a replaced, emptied or untouched polygon can be told apart. Import takes the first
// polygon that has coordinates, still parses the later ones, and reports extra polygons through
// the warning callback instead of failing. The vertices carry more digits than the export keeps,
// which makes its rounding visible.
const std::vector<polygon_point> triangle = {{170.25, -33.333333333333336}, {-10.123456789012345, 0}, {1e-7, 45}};

// The expected text is split here because the document's own name, which is the path exported to,
// goes between the two halves.
const std::string expected_document_start =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
    "<Document>\n";

const std::string expected_styles_and_placemark =
    "<Style id=\"msn_ylw-pushpin_copy0\">\n"
    "\t<IconStyle>\n"
    "\t\t<scale>1.4</scale>\n"
    "\t\t<Icon>\n"
    "\t\t\t<href>ylw-pushpin.png</href>\n"
    "\t\t</Icon>\n"
    "\t\t<hotSpot x=\"20\" y=\"2\" xunits=\"pixels\" yunits=\"pixels\"/>\n"
    "\t</IconStyle>\n"
    "\t<LineStyle>\n"
    "\t\t<color>ffff00ff</color>\n"
    "\t\t<width>1</width>\n"
    "\t</LineStyle>\n"
    "\t<PolyStyle>\n"
    "\t\t<color>a3ffff20</color>\n"
    "\t</PolyStyle>\n"
    "</Style>\n"
    "<StyleMap id=\"msn_ylw-pushpin_copy13\">\n"
    "\t<Pair>\n"
    "\t\t<key>normal</key>\n"
    "\t\t<styleUrl>#sn_ylw-pushpin_copy8</styleUrl>\n"
    "\t</Pair>\n"
    "\t<Pair>\n"
    "\t\t<key>highlight</key>\n"
    "\t\t<styleUrl>#sh_ylw-pushpin_copy8</styleUrl>\n"
    "\t</Pair>\n"
    "</StyleMap>\n"
    "\t\t<Placemark>\n"
    "\t\t\t<name>service-bound 1</name>\n"
    "\t\t\t<styleUrl>#msn_ylw-pushpin_copy0</styleUrl>\n"
    "\t\t\t<Polygon>\n"
    "\t\t\t\t<extrude>1</extrude>\n"
    "\t\t\t\t<tessellate>1</tessellate>\n"
    "\t\t\t\t<outerBoundaryIs>\n"
    "\t\t\t\t\t<LinearRing>\n"
    "\t\t\t\t\t\t<coordinates>\n"
    "170.25,-33.3333333333,0 -10.123456789,0,0 1e-07,45,0 170.25,-33.3333333333,0 </coordinates>\n"
    "\t\t\t\t\t</LinearRing>\t\t\t\t</outerBoundaryIs>\t\t\t</Polygon>\n"
    "\t\t</Placemark>\n"
    "</Document>\n"
    "</kml>\n";

// The coordinates go in verbatim, so a test controls the white space and the malformed pieces
// itself.
std::string placemark(const std::string& coordinates) {
  return "<Placemark><name>p</name><Polygon><outerBoundaryIs><LinearRing><coordinates>" + coordinates +
         "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
}

std::string kml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + body +
         "</Document></kml>\n";
}

class kml_test : public testing::Test {
 protected:
  std::vector<std::string> warnings;
  // The callback captures this and appends to warnings, so it must not outlive the fixture.
  editor::kml_warning warn = [this](const std::string& text) { warnings.push_back(text); };
  std::vector<polygon_point> target = {{1, 1}};
  scratch_dir dir;
};

TEST_F(kml_test, export_writes_the_exact_document) {
  const std::string path = dir.file("bound.kml");
  export_kml(path, "service-bound 1", triangle);
  EXPECT_EQ(read_file(path), expected_document_start + "<name>" + path + "</name>\n" + expected_styles_and_placemark);
}

TEST_F(kml_test, export_then_import_closes_the_ring) {
  const std::string path = dir.file("bound.kml");
  export_kml(path, "coordinated-area 3", triangle);
  import_kml(path, target, warn);
  ASSERT_EQ(target.size(), 4u);
  // The expected values are the rounded ones from the file, not those of the triangle; the first
  // point returns as a fourth, so a second export would start from a ring that is already closed.
  EXPECT_EQ(target[0], (polygon_point{170.25, -33.3333333333}));
  EXPECT_EQ(target[1], (polygon_point{-10.123456789, 0}));
  EXPECT_EQ(target[2], (polygon_point{1e-7, 45}));
  EXPECT_EQ(target[3], target[0]);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(kml_test, export_escapes_what_xml_reserves) {
  const std::string path = dir.file("a&b.kml");
  export_kml(path, "<north & south>", triangle);
  const std::string text = read_file(path);
  // The file on disk has a plain ampersand in its name; dir.file is used here just to build the
  // escaped form of the same path.
  EXPECT_THAT(text, testing::HasSubstr("<name>" + dir.file("a&amp;b.kml") + "</name>\n"));
  EXPECT_THAT(text, testing::HasSubstr("\t\t\t<name>&lt;north &amp; south&gt;</name>\n"));
  import_kml(path, target, warn);
  EXPECT_EQ(target.size(), 4u);
}

TEST_F(kml_test, export_failures) {
  EXPECT_EQ(failure_of([&] { export_kml(dir.file("no/dir.kml"), "x", triangle); }),
            "Error occured while creating file");
  // An empty polygon is refused by exception type, apart from the text reported when the file
  // cannot be created.
  EXPECT_THROW(export_kml(dir.file("empty.kml"), "x", {}), std::invalid_argument);
}

TEST_F(kml_test, two_placemarks_import_the_first_and_warn_once) {
  const std::string path = dir.write("two.kml", kml(placemark("1,2,0 3,4,0 5,6,0") + placemark("7,8 9,10")));
  import_kml(path, target, warn);
  EXPECT_EQ(target, (std::vector<polygon_point>{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(warnings, std::vector<std::string>{"Multiple polygons present in KML, only first will be used."});
}

TEST_F(kml_test, coordinate_forms) {
  // The Polygon without coordinates is passed over and does not count towards the warning. White
  // space separates the pieces, and numbers after the second are ignored, so 5e1,6,7,8 gives 50
  // and 6. Text behind a number is ignored too, as in 10junk.
  const std::string path =
      dir.write("forms.kml", kml("<Polygon/>" + placemark("\n\t 1.5,-2.5 \r\n +3,4,100 5e1,6,7,8 9,10junk\n")));
  import_kml(path, target, warn);
  EXPECT_EQ(target, (std::vector<polygon_point>{{1.5, -2.5}, {3, 4}, {50, 6}, {9, 10}}));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(kml_test, empty_coordinates_give_an_empty_polygon) {
  // The point already in target is removed: an empty coordinates element is a valid polygon
  // without vertices, not a failure.
  import_kml(dir.write("empty.kml", kml(placemark(""))), target, warn);
  EXPECT_TRUE(target.empty());
}

TEST_F(kml_test, single_number_piece_fails) {
  // The second piece is the bad one in these texts: no comma, nothing after the comma, nothing
  // before it, and letters in place of numbers. The good first piece must not reach the target.
  for (const char* bad : {"1,2 3", "1,2 3,", "1,2 ,4", "1,2 a,b"}) {
    std::vector<polygon_point> untouched = target;
    EXPECT_EQ(failure_of([&] { import_kml(dir.write("bad.kml", kml(placemark(bad))), untouched, warn); }),
              "invalid KML polygon")
        << bad;
    EXPECT_EQ(untouched, target) << bad;
  }
}

TEST_F(kml_test, later_polygons_are_still_checked) {
  const std::string path = dir.write("later.kml", kml(placemark("1,2 3,4") + placemark("5")));
  EXPECT_EQ(failure_of([&] { import_kml(path, target, warn); }), "invalid KML polygon");
  // The first polygon is already in target when the second one fails, so this failure does change
  // the target, unlike one inside the first polygon. The exception comes before any warning.
  EXPECT_EQ(target, (std::vector<polygon_point>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(kml_test, polygons_in_document_order_with_nested_coordinates) {
  // The first coordinates element inside the outer Polygon belongs to the nested one, so the
  // result is 9,9; a search of direct children would give 1,1. The nested Polygon counts as a
  // second one, hence the warning.
  const std::string path = dir.write(
      "nested.kml",
      kml("<Folder><Polygon><innerBoundaryIs><Polygon><coordinates>9,9</coordinates></Polygon></innerBoundaryIs>"
          "<coordinates>1,1</coordinates></Polygon></Folder>"));
  import_kml(path, target, warn);
  EXPECT_EQ(target, (std::vector<polygon_point>{{9, 9}}));
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(kml_test, file_that_is_not_xml_changes_nothing) {
  const auto before = target;
  // Unclosed tags and a missing file are both passed over silently: no exception, no warning, and
  // the old points stay.
  import_kml(dir.write("broken.kml", "<kml><Polygon><coordinates>1,2"), target, warn);
  import_kml(dir.file("missing.kml"), target, warn);
  EXPECT_EQ(target, before);
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
