// The configuration's checks before upload: each fault planted in a small
// document is found once, with where it is and why it matters; the demo
// configuration has none, along its own route too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/geo/look_angles.h"
#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/forms/modem_config_form.h"
#include "editor/lint/configuration_lint.h"
#include "editor/transfer/configuration_transfer.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using editor::lint::check;
using editor::lint::finding;
using testing::UnorderedElementsAreArray;

// Positions are stored as whole millionths of a degree, so 45 degrees is 45000000 and even 180
// degrees fits in 32 bits. Multiplying a double by this gives a double, which is why the helpers
// below cast the product back.
constexpr std::int32_t deg = 1000000;

// A page of the model that the modem configuration dialog takes.
std::string good_page(int model) {
  // The two multicast addresses differ and so do the two frequencies, because the checks report a
  // page where either pair is equal. Keep them apart, or every test that starts from this page
  // gains findings it does not expect.
  editor::modem_channel_config page;
  page.stdma_group_id = 3;
  page.stdma_multicast = 0xEF010003;       // 239.1.0.3
  page.management_multicast = 0xEF020001;  // 239.2.0.1
  page.tx_frequency = 1450000000;
  page.rx_frequency = 1150000000;
  page.tx_data_rate = 2048000;
  page.rx_data_rate = 4096000;
  return editor::write_modem_content(model, page);
}

// Corners run counter-clockwise from the south-west, longitude first, and the ring is left open:
// the edge from the last corner back to the first is implied. box(-10, 40, 0, 50) starts at
// {-10000000, 40000000}.
kvnd::geo::vertex_list box(double west, double south, double east, double north) {
  auto m = [](double degrees) { return static_cast<std::int32_t>(degrees * deg); };
  return {{m(west), m(south)}, {m(east), m(south)}, {m(east), m(north)}, {m(west), m(north)}};
}

// Each test starts with a new, empty document and plants its own areas, so a finding can only come
// from what that test wrote.
class lint : public testing::Test {
 protected:
  lint() { doc.create_new(); }

  // Stores one complete service area: its record, the same good page for each model listed, and
  // its bounds. The defaults give a single MDX50 page (model 1), so a test names models only when
  // a missing or extra page is its subject. An empty list stores no page at all. Bands are numbers
  // here: 2 is reported as Ku and 3 as Ka.
  void area(std::int64_t id, double satellite, std::int64_t band, const std::string& name,
            const std::vector<kvnd::geo::bound_record>& bounds, std::vector<int> models = {1}) {
    doc.insert_service_area({id, static_cast<std::int64_t>(satellite * deg), 1, 1450000000, 2000000, name, "", band});
    for (const int model : models) {
      const std::string text = good_page(model);
      doc.put_modem_config(id, model, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    doc.put_service_bounds(id, editor::encode_service_bounds(bounds));
  }

  void coordinated(const std::vector<kvnd::geo::coordinated_area_record>& areas) {
    doc.put_coordinated_areas(editor::encode_coordinated_areas(areas));
  }

  // Declared before the document so that it is constructed first and destroyed last: the directory
  // is in place before create_new() runs and outlives the document.
  tarv::testing::private_tmpdir tmp;
  editor::tarv_document doc;
};

// The planted areas 4 to 8 lie between 30 W and 20 W, west of where the route starts at 15 W, so
// none of them can fill the gap or add another. Each carries one kind of fault and is otherwise
// valid, which keeps the expected list to one finding per fault.
TEST_F(lint, each_planted_fault_is_found_once) {
  // Clean: two areas side by side over the Bay of Biscay, 10 W to 0 and
  // 0 to 10 E, seen from 5 W; a gap between 10 W and 12 W to the west.
  area(1, -5, 2, "West", {{1, "open sea", box(-10, 40, 0, 50), {}}});
  // Shares the meridian 0 with area 1, so a vessel passing from one to the other leaves no gap
  // between them.
  area(2, -5, 2, "East", {{1, "coast", box(0, 40, 10, 50), {}}});
  area(3, -12, 2, "Far west", {{1, "far", box(-20, 40, -12, 50), {}}});
  // Planted, one fault each.
  area(4, -5, 3, "Ka beam", {{1, "ka", box(-30, 40, -20, 50), {}}});
  area(5, -5, 2, "No MDX50", {{1, "mdx30 only", box(-30, 40, -20, 50), {}}}, {0});  // the unit has an MDX50
  // The line repeats its first vertex as its last, so three vertices make only 2 distinct points.
  // In the bow tie, edge 1 runs from 30 W 40 N to 20 W 50 N and edge 3 from 20 W 40 N to 30 W 50
  // N; they meet in the middle, at 45 N 25 W.
  area(6, -5, 2, "Thin",
       {{1, "line", {{-30 * deg, 40 * deg}, {-20 * deg, 50 * deg}, {-30 * deg, 40 * deg}}, {}},
        {2,
         "bow tie",
         {{-30 * deg, 40 * deg}, {-20 * deg, 50 * deg}, {-20 * deg, 40 * deg}, {-30 * deg, 50 * deg}},
         {}}});
  // All four corners see this satellite below the horizon, yet one finding is expected. It names
  // the corner at 40 N 30 W, the lowest of the four, being 130 degrees of longitude from the
  // satellite and farther from it than the others.
  area(7, 100, 2, "Far satellite", {{1, "atlantic", box(-30, 40, -20, 50), {}}});
  area(8, -5, 2, "Twice", {{3, "a", box(-30, 40, -20, 50), {}}, {3, "b", box(-30, 40, -20, 50), {}}});
  // The two records differ in their second field and in their boxes, so the shared identifier 7
  // alone makes them duplicates. Service area 7 has the same number and is not reported for it:
  // the two kinds of area are numbered separately.
  coordinated({{7, 0, 0, 0, box(1, 45, 2, 46)}, {7, 1, 0, 0, box(3, 45, 4, 46)}});

  editor::lint::settings settings;
  // Limits the demand to the MDX50. Without it the models would be taken from the pages present,
  // and area 5's MDX30 page would make every other area lack one.
  settings.modem_models = {1};
  settings.routes = {"45,-15;45,5"};  // from the far west area across the gap into West and East
  const std::vector<finding> found = editor::lint::check_configuration(doc, settings);

  const std::vector<finding> expected = {
      {check::band, "service area 4 (Ka beam)", "its band Ka matches no antenna band (Ku)"},
      {check::modem, "service area 5 (No MDX50)", "has no MDX50 modem configuration"},
      {check::polygon, "service area 6 (Thin), bound 1 (line)", "has 2 distinct points: it holds no position"},
      {check::self_crossing, "service area 6 (Thin), bound 2 (bow tie)",
       "edges 1 and 3 cross near 45.000000 N 25.000000 W"},
      {check::elevation, "service area 7 (Far satellite), bound 1 (atlantic)",
       "the satellite at 100.0 E is -36.5 degrees above the horizon at 40.000000 N 30.000000 W, below the minimum of "
       "5.0"},
      {check::duplicate, "service area 8 (Twice)", "bound identifier 3 is used twice"},
      {check::duplicate, "coordinated area 7", "its identifier is used twice"},
  };
  // The route's finding is taken out because its distance and positions are matched by pattern,
  // while the others must equal the expected text exactly. Their order is left open.
  std::vector<finding> others;
  std::vector<finding> route;
  for (const finding& f : found) (f.what == check::route_gap ? route : others).push_back(f);
  EXPECT_THAT(others, UnorderedElementsAreArray(expected));
  // The route's gap is 12 W to 10 W, about 85 nm along 45 N.
  ASSERT_EQ(route.size(), 1u);
  EXPECT_EQ(route[0].where, "route 1");
  // Two degrees of longitude at 45 N are 2 x 60 x cos 45, or 84.9 nm. The pattern allows a little
  // either side, and lets each end fall just before or after its meridian.
  EXPECT_THAT(route[0].text,
              testing::MatchesRegex("no usable service bound holds the vessel for about 8[4-7] nm, "
                                    "from 45\\.[0-9]+ N 1[12]\\.[0-9]+ W to 45\\.[0-9]+ N 1[01]\\.[0-9]+ W"));
}

// With no models set, the pages found anywhere in the document decide what each area needs. Area 1
// has MDX30 and MDX50 pages, so area 2 lacks one and area 3, with none, lacks both.
TEST_F(lint, without_models_given_every_model_of_the_configuration_is_checked) {
  area(1, -5, 2, "Both", {{1, "a", box(-10, 40, 0, 50), {}}}, {0, 1});
  area(2, -5, 2, "MDX50", {{1, "a", box(0, 40, 10, 50), {}}}, {1});
  area(3, -5, 2, "None", {{1, "a", box(10, 40, 20, 50), {}}}, {});
  editor::lint::settings settings;
  settings.routes = {"45,-5;45,15"};  // area 3 has no modem part at all: the gap
  const auto found = editor::lint::check_configuration(doc, settings);
  EXPECT_THAT(found,
              testing::Contains(finding{check::modem, "service area 2 (MDX50)", "has no MDX30 modem configuration"}));
  EXPECT_THAT(found,
              testing::Contains(finding{check::modem, "service area 3 (None)", "has no MDX30 modem configuration"}));
  EXPECT_THAT(found,
              testing::Contains(finding{check::modem, "service area 3 (None)", "has no MDX50 modem configuration"}));
  // Three missing pages and one gap. Asserting the count first protects the index below, which
  // also relies on the route's finding coming after those of the areas.
  ASSERT_EQ(found.size(), 4u) << testing::PrintToString(found);
  EXPECT_EQ(found[3].what, check::route_gap);
  EXPECT_THAT(found[3].text, testing::HasSubstr(" to 45.000000 N 15.000000 E"));
}

// Band 0 passes because it is among the antenna bands given. Only model 2 is demanded, so area 1
// is reported for lacking it, and area 2's additional MDX50 page is neither needed nor reported.
TEST_F(lint, the_models_and_bands_given_are_the_ones_checked) {
  area(1, -5, 2, "Ku", {{1, "a", box(-10, 40, 0, 50), {}}}, {1});
  area(2, -5, 0, "C", {{1, "a", box(-10, 40, 0, 50), {}}}, {1, 2});
  editor::lint::settings settings;
  settings.antenna_bands = {0, 2};
  settings.modem_models = {2};
  EXPECT_THAT(
      editor::lint::check_configuration(doc, settings),
      UnorderedElementsAreArray({finding{check::modem, "service area 1 (Ku)", "has no MDX80 modem configuration"}}));
}

// Along a route a bound holds the vessel only where its satellite stands at
// the minimum elevation or above, as on a unit with MIN-ELEVATION.
TEST_F(lint, a_route_under_a_satellite_too_low_is_a_gap) {
  // The route from 28 W to 22 W stays inside this box, so position alone would leave no gap; only
  // the satellite's elevation can cause one.
  area(1, 100, 2, "Far satellite", {{1, "atlantic", box(-30, 40, -20, 50), {}}}, {1});
  editor::lint::settings settings;
  settings.modem_models = {1};
  settings.routes = {"45,-28;45,-22"};
  const auto found = editor::lint::check_configuration(doc, settings);
  // The bound also gets an elevation finding of its own, so the route's finding is picked out
  // before counting.
  std::vector<finding> route;
  for (const finding& f : found) {
    if (f.what == check::route_gap) route.push_back(f);
  }
  ASSERT_EQ(route.size(), 1u) << testing::PrintToString(found);
  EXPECT_THAT(
      route[0].text,
      testing::MatchesRegex("no usable service bound holds the vessel for about [0-9]+ nm, from .* to .* \\(service "
                            "area 1 \\(Far satellite\\) holds it, but its satellite is -3[0-9]\\.[0-9] degrees "
                            "above the horizon at 45\\.000000 N 28\\.000000 W, below the minimum of 5\\.0\\)"));
  // No elevation can be below -90 degrees, so this minimum switches the condition off and the same
  // route must then be held throughout.
  settings.minimum_elevation = -90;
  for (const finding& f : editor::lint::check_configuration(doc, settings)) {
    EXPECT_NE(f.what, check::route_gap) << "no minimum: the bound holds the vessel";
  }
}

TEST_F(lint, an_area_without_bounds_would_fail_the_upload) {
  // Inserted directly because area() always stores bounds, even for an empty list. The good page
  // is still added, so that the absent bounds are the only fault.
  doc.insert_service_area({9, 0, 1, 1450000000, 2000000, "Bare", "", 2});
  const std::string text = good_page(1);
  doc.put_modem_config(9, 1, std::vector<std::uint8_t>(text.begin(), text.end()));
  EXPECT_THAT(editor::lint::check_configuration(doc, {}),
              UnorderedElementsAreArray(
                  {finding{check::unreadable, "service area 9 (Bare)", "has no service bounds: an upload fails"}}));
}

// One rule, two callers: what the modem configuration dialog's OK refuses
// is what the check before an upload (and tarvcfg lint) reports, page by
// page; a page the dialog cannot read is reported as unreadable.
TEST_F(lint, modem_pages_are_checked_as_the_modem_dialog_checks_them) {
  area(1, -5, 2, "West", {{1, "open sea", box(-10, 40, 0, 50), {}}}, {0, 1, 2});
  // Writes any text as a page in place of the one area() stored, which allows pages that the
  // form's own writer would not produce.
  const auto put = [this](std::int64_t id, int model, const std::string& text) {
    doc.put_modem_config(id, model, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  // Fields not named in the text read as zero, so the two addresses are equal and so are the two
  // frequencies: one page, two findings.
  put(1, 1, "SERVICE_AREA_ID#0=1\n");  // an MDX50 page of zeros
  editor::modem_channel_config mdx80;
  mdx80.stdma_multicast = mdx80.management_multicast = 0xEF020001;
  put(1, 2, editor::write_modem_content(2, mdx80));
  area(2, -5, 2, "East", {{1, "coast", box(0, 40, 10, 50), {}}}, {0});
  // An unreadable page still counts as present: area 2 is reported as unreadable, but not as
  // lacking an MDX30 page. Its missing MDX50 and MDX80 pages are reported because area 1 has them.
  put(2, 0, "SKHS_TX_CODE_RATE#0 = 4/5\n");  // not in the MDX30 table

  const std::vector<finding> found = editor::lint::check_configuration(doc, {});
  const std::vector<finding> expected = {
      {check::modem, "service area 1 (West), MDX50A page", "The SKM and STDMA multicast addresses cannot be the same!"},
      {check::modem, "service area 1 (West), MDX50A page", "The transmit and receive frequencies cannot be the same!"},
      {check::modem, "service area 1 (West), MDX80 page", "The SKM and STDMA multicast addresses cannot be the same!"},
      {check::unreadable, "service area 2 (East)", "its modem configuration does not read: invalid selection"},
      {check::modem, "service area 2 (East)", "has no MDX50 modem configuration"},
      {check::modem, "service area 2 (East)", "has no MDX80 modem configuration"},
  };
  EXPECT_THAT(found, UnorderedElementsAreArray(expected));
  // The dialog's box for area 1 holds the same findings.
  EXPECT_THAT(editor::validate_modem_configs(editor::load_modem_configs(doc, 1)),
              testing::ElementsAre("In the configuration page for the MDX50A",
                                   "    The SKM and STDMA multicast addresses cannot be the same!",
                                   "    The transmit and receive frequencies cannot be the same!",
                                   "In the configuration page for the MDX80",
                                   "    The SKM and STDMA multicast addresses cannot be the same!"));
  // Loading the same page for the dialog throws, whereas the check above turned the failure into a
  // finding and went on to the other models.
  EXPECT_THROW(editor::load_modem_configs(doc, 2), std::runtime_error);
}

TEST_F(lint, a_route_that_does_not_read_is_refused) {
  editor::lint::settings settings;
  // The first point is valid and the second is not a latitude and longitude pair. The whole call
  // is refused with an exception instead of a finding, even though the document has no areas to
  // check.
  settings.routes = {"49.5,-8;north"};
  EXPECT_THROW(editor::lint::check_configuration(doc, settings), std::invalid_argument);
}

TEST(lint_demo, the_demo_configuration_is_clean_along_its_route) {
  tarv::testing::private_tmpdir tmp;
  tarv::testing::scratch_dir dir;
  ASSERT_EQ(tarv::testing::run_program({TARV_DEMO_DATABASE, dir.path().string()}).status, 0);
  editor::tarv_document doc;
  doc.create_new();
  editor::read_configuration_directory(doc, dir.path().string());
  // Confirms that the directory was really read, so that a clean result below speaks for four
  // areas.
  ASSERT_EQ(doc.list_service_area_ids().size(), 4u);
  // The demo voyage's own way, out and back.
  auto route = tarv::testing::run_program({TARV_DEMO_DATABASE, "--route"});
  ASSERT_EQ(route.status, 0);
  // The program ends the route with a newline that is not part of it. It is checked before being
  // cut off, so that pop_back() cannot remove a character of the last point.
  ASSERT_EQ(route.output.back(), '\n');
  route.output.pop_back();
  editor::lint::settings settings;
  settings.routes = {route.output};
  EXPECT_THAT(editor::lint::check_configuration(doc, settings), testing::IsEmpty());
}

// tarvcfg lint: the findings one a line and exit status 10; nothing and 0
// for the demo; 2 for a route it cannot read; a directory's scratch
// document is not left behind, whichever way the check ends.
TEST_F(lint, tarvcfg_lint_prints_the_findings_and_says_so_in_its_status) {
  area(1, -5, 2, "West", {{1, "open sea", box(-10, 40, 0, 50), {}}});
  area(4, -5, 3, "Ka beam", {{1, "ka", box(-30, 40, -20, 50), {}}});
  tarv::testing::scratch_dir work;
  // Saved in a directory apart from the private temporary one, which is listed at the end and must
  // then be empty.
  const std::string planted = work.file("planted.tarv-config");
  doc.save(planted);

  const auto found = tarv::testing::run_program({TARVCFG_PATH, "lint", planted, "--modem", "MDX50"});
  EXPECT_EQ(found.status, 10);
  EXPECT_EQ(found.output, "band: service area 4 (Ka beam): its band Ka matches no antenna band (Ku)\n");
  // The options stand before the command here and after it above; both orders must work. The area
  // ends at the meridian 0, so the stretch to 5 E is the gap. The newline leading the expected
  // text shows that the band finding is printed first.
  const auto with_gap =
      tarv::testing::run_program({TARVCFG_PATH, "--route", "45,-5;45,5", "--modem", "MDX50", "lint", planted});
  EXPECT_EQ(with_gap.status, 10);
  EXPECT_THAT(with_gap.output, testing::HasSubstr("\nroute-gap: route 1: no usable service bound holds the vessel"));

  // The demo's folder need not be there: it is made, with its parents.
  const std::string demo = work.file("new/demo");
  ASSERT_EQ(tarv::testing::run_program({TARV_DEMO_DATABASE, demo}).status, 0);
  // The parent is a regular file, so no folder can be made beneath it.
  const std::string under_a_file = planted + "/demo";
  // Run through a shell so that 2>&1 joins the error stream to the output, where the message can
  // be compared.
  const auto unmade =
      tarv::testing::run_program({"/bin/sh", "-c", std::string(TARV_DEMO_DATABASE) + " " + under_a_file + " 2>&1"});
  EXPECT_EQ(unmade.status, 1);
  EXPECT_THAT(unmade.output, testing::StartsWith("tarv-demo-database: cannot make the folder " + under_a_file + ": "));
  const auto clean =
      tarv::testing::run_program({TARVCFG_PATH, "lint", demo, "--route", "48.8,-8;49.7,-5.4;50.05,-2.5;51.98,4"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.output, "");
  const auto unreadable = tarv::testing::run_program({TARVCFG_PATH, "lint", demo, "--route", "49.5,-8.0;north"});
  EXPECT_EQ(unreadable.status, 2);
  // A configuration that is not there is named, with what to give instead.
  const std::string none = work.file("none");
  const auto missing =
      tarv::testing::run_program({"/bin/sh", "-c", std::string(TARVCFG_PATH) + " lint " + none + " 2>&1"});
  EXPECT_EQ(missing.status, 3) << "a file of this computer";
  EXPECT_EQ(missing.output, "tarvcfg: cannot read the configuration " + none +
                                ": there is no file or folder of that name; give a .tarv-config document or a folder "
                                "of the unit's files (as tarv-demo-database DIR writes one)\n");

  // Listed after the runs on the demo folder, one clean and one stopped by a bad route, so a
  // scratch document left by either would show here.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.dir().path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(left, testing::IsEmpty()) << "this test's own document went to its name";
}

TEST(lint_elevation, a_geostationary_satellite_seen_from_the_ground) {
  struct row {
    double satellite, longitude, latitude, degrees;
  };
  // The horizon rows follow from the orbit: a geostationary satellite is about 6.6 earth radii
  // from the earth's centre, and arccos(1/6.6) is about 81.3 degrees. Moving that far along the
  // equator or along the meridian must give the same zero.
  const row rows[] = {
      {0, 0, 0, 90.0},                                // straight above
      {-30, -30, 49.5, 33.2}, {0, 81.3, 0, 0.0},      // on the horizon
      {0, 0, 81.3, 0.0},      {100, -30, 50, -31.8},  // far below
  };
  for (const row& r : rows) {
    // The table is rounded to a tenth of a degree, hence the tolerance.
    EXPECT_NEAR(editor::lint::elevation(r.satellite, r.longitude, r.latitude), r.degrees, 0.1)
        << r.satellite << " " << r.longitude << " " << r.latitude;
    // Exact equality is intended: both sides must come from the same calculation, so a separate
    // formula that is merely close would fail. Mind the argument order, satellite first in one
    // function and latitude first in the other.
    EXPECT_EQ(editor::lint::elevation(r.satellite, r.longitude, r.latitude),
              kvnd::geo::look_at_degrees(r.latitude, r.longitude, 0, r.satellite).elevation)
        << "the unit's own function";
  }
}

}  // namespace
