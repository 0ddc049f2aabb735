/*
 * Reads a document's service areas, coordinated areas and the given routes, and reports problems
 * in them as findings. check_configuration first decodes the service areas into area_data records,
 * which the area checks and the route sampling then share without changing them. The checks append
 * to one vector, so findings come out grouped: service areas that do not read, the area checks,
 * coordinated areas, routes. A decoding exception becomes a finding and the run goes on, whereas a
 * route that does not parse ends it with std::invalid_argument. Coordinates and satellite
 * positions are stored in millionths of a degree and scaled by micro before angles are computed.
 */
#include "editor/lint/configuration_lint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "common/geo/look_angles.h"
#include "common/geo/polygon.h"
#include "common/geo/route.h"
#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/forms/modem_config_form.h"
#include "editor/lint/ring_crossing.h"

namespace editor::lint {

namespace {

using kvnd::geo::geo_point;
using kvnd::geo::vertex_list;

constexpr double micro = 1e-6;

// A band outside 0 to 3 is printed as its number, so a finding can still show a stored value that
// has no name.
std::string band_text(std::int64_t band) {
  static const char* const names[] = {"C", "X", "Ku", "Ka"};
  return band >= 0 && band < 4 ? names[band] : std::to_string(band);
}

const char* const model_names[] = {"MDX30", "MDX50", "MDX80"};

std::string model_text(int model) { return model >= 0 && model < 3 ? model_names[model] : std::to_string(model); }

std::string position_text(double latitude, double longitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f %c %.6f %c", std::fabs(latitude), latitude < 0 ? 'S' : 'N',
                std::fabs(longitude), longitude < 0 ? 'W' : 'E');
  return text;
}

std::string one_decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string area_where(const service_area_row& area) {
  std::string where = "service area " + std::to_string(area.id);
  if (!area.description.empty()) where += " (" + area.description + ")";
  return where;
}

std::string bound_where(const service_area_row& area, const kvnd::geo::bound_record& bound) {
  std::string where = area_where(area) + ", bound " + std::to_string(bound.id);
  if (!bound.name.empty()) where += " (" + bound.name + ")";
  return where;
}

// --- polygons ----------------------------------------------------------------

// The ring without repeated points and without the closing copy of the first.
vertex_list ring_of(const vertex_list& vertices) {
  // Only neighbouring repeats are dropped, so A A B C A becomes A B C, while a point visited again
  // later in the walk stays. If all points are equal, one remains; an empty list stays empty.
  vertex_list ring;
  for (const geo_point& p : vertices) {
    if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
  }
  while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
  return ring;
}

// Adds at most one finding. A ring too short to enclose anything returns early, and first_crossing
// needs the reduced ring, because repeated neighbours would look like edges that touch.
void check_polygon(const std::string& where, const vertex_list& vertices, std::vector<finding>& found) {
  const vertex_list ring = ring_of(vertices);
  if (ring.size() < 3) {
    found.push_back(
        {check::polygon, where, "has " + std::to_string(ring.size()) + " distinct points: it holds no position"});
    return;
  }
  if (const auto c = first_crossing(ring)) {
    found.push_back({check::self_crossing, where,
                     "edges " + std::to_string(c->first) + " and " + std::to_string(c->second) + " cross near " +
                         position_text(c->latitude, c->longitude)});
  }
}

// --- elevation ---------------------------------------------------------------

struct lowest_point {
  // No elevation exceeds 90, so the first sample below the zenith replaces this start value. An
  // empty ring would leave it at 90; check_areas passes only rings of three points or more.
  double elevation = 90;
  double latitude = 0, longitude = 0;
};

// Along the edges, every quarter of a degree: the farthest point of a bound
// from the satellite lies on its boundary.
lowest_point lowest_on(const vertex_list& ring, double satellite) {
  lowest_point low;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const geo_point& a = ring[i];
    const geo_point& b = ring[(i + 1) % ring.size()];
    const double lon0 = a.longitude * micro, lat0 = a.latitude * micro;
    const double lon1 = b.longitude * micro, lat1 = b.latitude * micro;
    // The longer of the two spans sets the number of steps: an edge 1.1 degrees wide and 0.3 high
    // gives 4.4, rounded up to 5 steps of 0.22 degrees of longitude. The minimum of 1 keeps the
    // division by steps below valid for an edge of no length.
    const int steps =
        std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(lon1 - lon0), std::fabs(lat1 - lat0)) / 0.25)));
    for (int s = 0; s <= steps; ++s) {
      const double f = static_cast<double>(s) / steps;
      const double lon = lon0 + f * (lon1 - lon0), lat = lat0 + f * (lat1 - lat0);
      const double e = elevation(satellite, lon, lat);
      // The strict comparison keeps the first of several equally low points, so the reported
      // position follows the ring's order.
      if (e < low.elevation) low = {e, lat, lon};
    }
  }
  return low;
}

// --- the configuration as the checks see it ---------------------------------

struct area_data {
  service_area_row row;
  // Every type for_each_modem_config reports goes in here, whether or not pages could be loaded.
  // The checks for missing models and the route coverage use this set, not pages.
  std::set<int> models;
  modem_configs pages;  // the models the modem configuration dialog edits
  std::vector<kvnd::geo::bound_record> bounds;
  std::vector<kvnd::geo::polygon> shapes;  // of the bounds with three points or more
};

// An area that reads only in part is still returned: what failed to decode keeps its initial value
// and a finding says why. Such an area without bounds has no shapes, so it can cover no route
// position.
std::vector<area_data> read_areas(tarv_document& document, std::vector<finding>& found) {
  std::vector<area_data> areas;
  for (service_area_row& row : document.read_service_areas()) {
    area_data area;
    // The row is moved out here, so the calls below must go through area.row.
    area.row = std::move(row);
    document.for_each_modem_config(area.row.id,
                                   [&](int type, std::span<const std::uint8_t>) { area.models.insert(type); });
    try {
      area.pages = load_modem_configs(document, area.row.id);
    } catch (const std::exception& failure) {
      // The modem configuration dialog cannot open on it either.
      found.push_back({check::unreadable, area_where(area.row),
                       std::string("its modem configuration does not read: ") + failure.what()});
    }
    if (!document.has_service_bounds(area.row.id)) {
      found.push_back({check::unreadable, area_where(area.row), "has no service bounds: an upload fails"});
    } else {
      try {
        area.bounds = decode_service_bounds(document.get_service_bounds(area.row.id));
      } catch (const std::exception& failure) {
        found.push_back({check::unreadable, area_where(area.row),
                         std::string("its service bounds do not read: ") + failure.what()});
      }
    }
    // Bounds too short to enclose anything get no shape but stay in bounds, where check_areas
    // reports them.
    for (const auto& bound : area.bounds) {
      if (ring_of(bound.vertices).size() >= 3) area.shapes.push_back(kvnd::geo::polygon::from_vertices(bound.vertices));
    }
    areas.push_back(std::move(area));
  }
  return areas;
}

// Models given explicitly are used as they are. Otherwise the result is the union over the areas,
// ascending and without repeats: areas with {0, 2} and {2} give {0, 2}, and the second is then
// reported for lacking model 0.
std::vector<int> models_to_check(const settings& given, const std::vector<area_data>& areas) {
  if (!given.modem_models.empty()) return given.modem_models;
  std::set<int> present;
  for (const area_data& a : areas) present.insert(a.models.begin(), a.models.end());
  return {present.begin(), present.end()};
}

// An empty list of antenna bands matches nothing, so every area would be reported and none could
// cover a route.
bool band_matches(const settings& given, std::int64_t band) {
  return std::find(given.antenna_bands.begin(), given.antenna_bands.end(), band) != given.antenna_bands.end();
}

std::string antenna_bands_text(const settings& given) {
  std::string text;
  for (const int band : given.antenna_bands) text += (text.empty() ? "" : ", ") + band_text(band);
  return text;
}

// --- the checks -------------------------------------------------------------

void check_areas(const std::vector<area_data>& areas, const settings& given, const std::vector<int>& models,
                 std::vector<finding>& found) {
  for (const area_data& area : areas) {
    const std::string where = area_where(area.row);
    if (!band_matches(given, area.row.freqbands)) {
      found.push_back({check::band, where,
                       "its band " + band_text(area.row.freqbands) + " matches no antenna band (" +
                           antenna_bands_text(given) + ")"});
    }
    // When no models were given, the list is empty only if no area has a configuration at all. The
    // loop below then does nothing, so this finding takes its place.
    if (models.empty() && area.models.empty()) {
      found.push_back({check::modem, where, "has no modem configuration for any modem model"});
    }
    for (const int model : models) {
      if (area.models.count(model) == 0) {
        found.push_back({check::modem, where, "has no " + model_text(model) + " modem configuration"});
      }
    }
    // What the modem configuration dialog's OK would refuse.
    for (int model = 0; model < modem_model_count; ++model) {
      // Pages that are not enabled are skipped; a missing model is the business of the loop above.
      if (!area.pages[model].enabled) continue;
      for (const std::string& text : check_modem_page(model, area.pages[model])) {
        found.push_back({check::modem, where + ", " + std::string(modem_page_name(model)) + " page", text});
      }
    }
    // Counted afresh for each area, so the same bound identifier in two areas is no finding.
    std::map<std::uint32_t, int> ids;
    for (const auto& bound : area.bounds) {
      const std::string bound_at = bound_where(area.row, bound);
      check_polygon(bound_at, bound.vertices, found);
      if (bound.id == 0) found.push_back({check::duplicate, bound_at, "identifier 0: a manual handoff cannot name it"});
      // Comparing with exactly 2 reports a repeated identifier once: 7, 7, 7 gives one finding, on
      // the second bound. Identifier 0 is left out because the line above reports each use of it.
      if (++ids[bound.id] == 2 && bound.id != 0) {
        found.push_back({check::duplicate, where, "bound identifier " + std::to_string(bound.id) + " is used twice"});
      }
      const vertex_list ring = ring_of(bound.vertices);
      // check_polygon has already reported this bound, and there is no outline worth sampling.
      if (ring.size() < 3) continue;
      const lowest_point low = lowest_on(ring, area.row.position * micro);
      // Only the lowest sample is reported, so a bound gives at most one elevation finding. An
      // elevation equal to the minimum passes, as it does in covered().
      if (low.elevation < given.minimum_elevation) {
        const double satellite = area.row.position * micro;
        found.push_back({check::elevation, bound_at,
                         "the satellite at " + one_decimal(std::fabs(satellite)) + (satellite < 0 ? " W" : " E") +
                             " is " + one_decimal(low.elevation) + " degrees above the horizon at " +
                             position_text(low.latitude, low.longitude) + ", below the minimum of " +
                             one_decimal(given.minimum_elevation)});
      }
    }
  }
}

void check_coordinated_areas(tarv_document& document, std::vector<finding>& found) {
  // Having no coordinated areas is a valid configuration and gives no finding, unlike a service
  // area without bounds.
  if (!document.has_coordinated_areas()) return;
  std::vector<kvnd::geo::coordinated_area_record> areas;
  try {
    areas = decode_coordinated_areas(document.get_coordinated_areas());
  } catch (const std::exception& failure) {
    found.push_back({check::unreadable, "coordinated areas", std::string("do not read: ") + failure.what()});
    return;
  }
  std::map<std::uint32_t, int> ids;
  for (const auto& area : areas) {
    const std::string where = "coordinated area " + std::to_string(area.id);
    check_polygon(where, area.vertices, found);
    if (++ids[area.id] == 2) found.push_back({check::duplicate, where, "its identifier is used twice"});
  }
}

// Whether a usable bound holds the position: an area of an antenna band
// with a part for every modem model given (or for any when none was
// given), whose satellite stands at or above the minimum elevation there,
// as a unit with MIN-ELEVATION asks. Otherwise, the first area that holds
// it but whose satellite is too low, if one does.
struct coverage {
  bool covered = false;
  // Points into the vector of areas passed to covered(), so it holds only while that vector is
  // unchanged. low_elevation means something only when this is set.
  const area_data* low = nullptr;
  double low_elevation = 0;
};

coverage covered(const std::vector<area_data>& areas, const settings& given, const geo_point& where) {
  coverage c;
  for (const area_data& area : areas) {
    if (!band_matches(given, area.row.freqbands)) continue;
    // Uses the models as given, not the list from models_to_check: when none were given, an area
    // with any one model counts here, even if check_areas reports it for lacking another.
    const auto& models = given.modem_models;
    if (models.empty() ? area.models.empty()
                       : !std::all_of(models.begin(), models.end(), [&](int m) { return area.models.count(m) != 0; })) {
      continue;
    }
    for (const auto& shape : area.shapes) {
      if (!kvnd::geo::point_in_polygon(where, shape)) continue;
      const double e = elevation(area.row.position * micro, where.longitude * micro, where.latitude * micro);
      if (e >= given.minimum_elevation) {
        c.covered = true;
        return c;
      }
      // The first low area is kept for the message, but the search goes on because a later area
      // may still cover the point. The area's other shapes need no test: they share its satellite,
      // so the elevation at this point would be the same.
      if (c.low == nullptr) c = {false, &area, e};
      break;
    }
  }
  return c;
}

void check_route(const std::string& text, std::size_t number, const std::vector<area_data>& areas,
                 const settings& given, std::vector<finding>& found) {
  std::vector<kvnd::geo::fix> waypoints;
  try {
    waypoints = kvnd::geo::parse_waypoints(text);
  } catch (const std::exception& failure) {
    // Rethrown with the route's number, counted from 1, so that the caller can tell which of
    // several routes is wrong.
    throw std::invalid_argument("route " + std::to_string(number) + ": " + failure.what());
  }
  // Sailed at one nautical mile a second: a sample every mile.
  const kvnd::geo::route way = kvnd::geo::route::sail(waypoints, 3600, false);
  // Rounding up, with the clamp to the duration in the loop, makes the last sample the end of the
  // route: a duration of 10.4 gives samples at 0 to 10 and then at 10.4.
  const auto samples = static_cast<std::size_t>(std::ceil(way.duration()));
  std::optional<kvnd::geo::fix> gap_start;
  kvnd::geo::fix last;
  std::size_t miles = 0;
  std::string too_low;  // why a bound that holds the vessel in the gap does not count
  // Does nothing when no gap is open, so it can be called at each covered sample and once more
  // after the loop. It clears the reason as well, or the next gap would repeat it.
  auto close_gap = [&] {
    if (!gap_start) return;
    found.push_back({check::route_gap, "route " + std::to_string(number),
                     "no usable service bound holds the vessel for about " + std::to_string(miles) + " nm, from " +
                         position_text(gap_start->latitude, gap_start->longitude) + " to " +
                         position_text(last.latitude, last.longitude) + too_low});
    gap_start.reset();
    too_low.clear();
  };
  for (std::size_t s = 0; s <= samples; ++s) {
    const kvnd::geo::fix at = way.at(std::min<double>(static_cast<double>(s), way.duration()));
    // Rounds to the nearest stored unit, as a plain cast would cut toward zero: 12.3456789 degrees
    // becomes 12345679.
    const geo_point point{static_cast<std::int32_t>(std::lround(at.longitude / micro)),
                          static_cast<std::int32_t>(std::lround(at.latitude / micro))};
    const coverage here = covered(areas, given, point);
    if (here.covered) {
      close_gap();
      continue;
    }
    if (!gap_start) {
      gap_start = at;
      miles = 0;
    }
    // Only the first low satellite met in a gap is named, with the position where it was met,
    // which may lie well after the gap's start.
    if (here.low != nullptr && too_low.empty()) {
      too_low = " (" + area_where(here.low->row) + " holds it, but its satellite is " +
                one_decimal(here.low_elevation) + " degrees above the horizon at " +
                position_text(at.latitude, at.longitude) + ", below the minimum of " +
                one_decimal(given.minimum_elevation) + ")";
    }
    // Counts uncovered samples, hence "about" in the message: samples 3 to 7 give 5 nm, although
    // the two positions named are four steps apart.
    ++miles;
    last = at;
  }
  // A route that ends uncovered has no later covered sample to close its gap.
  close_gap();
}

}  // namespace

// look_at_degrees takes the latitude before the longitude, the reverse of this function; swapping
// them would still compile.
double elevation(double satellite_longitude, double longitude, double latitude) {
  // The unit's own function: what it refuses by MIN-ELEVATION, the check
  // reports.
  return kvnd::geo::look_at_degrees(latitude, longitude, 0, satellite_longitude).elevation;
}

std::vector<finding> check_configuration(tarv_document& document, const settings& given) {
  std::vector<finding> found;
  // Must come first: the later steps work on these areas, and found already holds the reading
  // failures.
  const std::vector<area_data> areas = read_areas(document, found);
  const std::vector<int> models = models_to_check(given, areas);
  check_areas(areas, given, models, found);
  check_coordinated_areas(document, found);
  for (std::size_t i = 0; i < given.routes.size(); ++i) check_route(given.routes[i], i + 1, areas, given, found);
  return found;
}

const char* check_name(check what) {
  switch (what) {
    case check::polygon:
      return "polygon";
    case check::self_crossing:
      return "self-crossing";
    case check::route_gap:
      return "route-gap";
    case check::elevation:
      return "elevation";
    case check::band:
      return "band";
    case check::modem:
      return "modem";
    case check::duplicate:
      return "duplicate";
    case check::unreadable:
      return "unreadable";
  }
  // Reached only for a value that is none of the enumerators. Without a default label, compilers
  // can warn when a new check has no name here.
  return "?";
}

std::string format(const finding& f) { return std::string(check_name(f.what)) + ": " + f.where + ": " + f.text; }

// Names match in any case, but a number must be written exactly as std::to_string does: "ku" and
// "2" give 2, while "02" and " Ku" give -1.
int band_of(const std::string& text) {
  static const char* const names[] = {"C", "X", "Ku", "Ka"};
  for (int band = 0; band < 4; ++band) {
    std::string lower_name = names[band];
    std::string lower_text = text;
    for (auto* s : {&lower_name, &lower_text}) {
      // The unsigned char parameter matters: std::tolower is undefined for negative values other
      // than EOF, which a plain char can hold.
      std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return std::tolower(c); });
    }
    if (lower_text == lower_name || text == std::to_string(band)) return band;
  }
  return -1;
}

// The result is the index into model_names, which is also the chunk type. Unlike band_of it takes
// no numbers: "mdx50" gives 1, "1" gives -1.
int modem_model_of(const std::string& text) {
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (int model = 0; model < 3; ++model) {
    if (upper == model_names[model]) return model;
  }
  return -1;
}

}  // namespace editor::lint
