/*
 * Turns a finished replay into two outputs: a text timeline with totals, and a KML document. For
 * the timeline, decisions, inhibited stretches and optional other events are gathered into one
 * list, sorted by time and printed. For the KML, the path, the events and the stretches each
 * become a folder, and the document is written at the end. Both outputs pick the decision events
 * by the same wording and end an inhibited stretch at the first point after it. Positions stay in
 * millionths of a degree until they are written out.
 */
#include "tools/replay/replay_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <optional>

#include "editor/exchange/kml_document.h"

namespace replay {

namespace {

namespace trace = kvnd::trace;

// The letter carries the sign, so -33500000 is written as "33.500000 S", and zero counts as N or
// E. Widening to 64 bits before abs keeps the lowest 32-bit value from overflowing.
std::string position_text(std::int32_t latitude, std::int32_t longitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%9.6f %c %10.6f %c", std::abs(std::int64_t{latitude}) / 1e6,
                latitude < 0 ? 'S' : 'N', std::abs(std::int64_t{longitude}) / 1e6, longitude < 0 ? 'W' : 'E');
  return text;
}

// Rounding comes before the choice of form, so 59.6 becomes 60 and reads "1 min 0 s", not "60 s".
// 3725 gives "1 h 2 min 5 s".
std::string duration_text(double seconds) {
  const auto whole = static_cast<long>(std::lround(seconds));
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld h %ld min %ld s", whole / 3600, whole % 3600 / 60, whole % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%ld min %ld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld s", whole);
  }
  return text;
}

std::string reasons_text(const std::vector<std::string>& reasons) {
  std::string text;
  for (const std::string& r : reasons) text += (text.empty() ? "" : "; ") + r;
  return text;
}

// Events are told apart by their text alone, so these openings must stay the same as the wording
// in the replay's events. An event that matches neither drops out of the decisions in both the
// timeline and the map.
bool is_decision_event(const std::string& text) {
  return text.starts_with("Handoff succeeded to [") || text.starts_with("Transitioned from service bound ");
}

// The decision pointer leads into the replay result's own list and is null for lines without a
// record, so a line must not outlive the result.
struct line {
  double seconds;
  std::int32_t longitude, latitude;
  std::string text;
  const trace::decision_record* decision;
  std::optional<kvnd::geo::look_angles> look = {};  // a handoff's new satellite
};

std::string look_text(const kvnd::geo::look_angles& look) {
  char text[96];
  std::snprintf(text, sizeof text, "satellite az %.1f° (rel %.1f°) el %.1f°", look.azimuth, look.relative_azimuth,
                look.elevation);
  return text;
}

// The decisions' events with their records, the stretches' starts and ends,
// and (when asked) the other events, in time order.
std::vector<line> timeline(const replay_result& result, bool all_events) {
  std::vector<line> lines;
  // Events hold no link to their records. The nth decision event is paired with the nth record of
  // these two kinds, which relies on both lists being in the same order.
  std::vector<const trace::decision_record*> beams;
  for (const auto& d : result.decisions) {
    if (d.kind == trace::decision_kind::handoff || d.kind == trace::decision_kind::bound_transition)
      beams.push_back(&d);
  }
  std::size_t next = 0;
  for (const event_line& e : result.events) {
    if (is_decision_event(e.text)) {
      // An event left over when the records run out is still listed, but without a rule name or an
      // explanation.
      const trace::decision_record* d = next < beams.size() ? beams[next++] : nullptr;
      lines.push_back({e.seconds, e.longitude, e.latitude,
                       e.text + (d != nullptr ? "  [" + std::string(trace::rule_name(d->fired)) + "]" : ""), d,
                       e.look});
    } else if (all_events) {
      lines.push_back({e.seconds, e.longitude, e.latitude, e.text, nullptr});
    }
  }
  for (const inhibit_stretch& s : result.inhibited) {
    const path_point& first = result.path[s.first];
    lines.push_back(
        {first.seconds, first.longitude, first.latitude, "transmit inhibited: " + reasons_text(s.reasons), nullptr});
    // A stretch holds the indexes of its first and last inhibited points, both included. It ends
    // at the point after the last: inhibited from 100 s to 160 s with the next point at 170 s, it
    // reads "after 1 min 10 s". With no such point, the track ended while still inhibited.
    if (s.last + 1 < result.path.size()) {
      const path_point& end = result.path[s.last + 1];
      lines.push_back({end.seconds, end.longitude, end.latitude,
                       "transmit allowed again after " + duration_text(end.seconds - first.seconds), nullptr});
    } else {
      const path_point& last = result.path[s.last];
      lines.push_back(
          {last.seconds, last.longitude, last.latitude,
           "transmit still inhibited at the end of the track, for " + duration_text(last.seconds - first.seconds),
           nullptr});
    }
  }
  // The sort must be stable: at equal times a decision stays ahead of an inhibit line, because it
  // was added first.
  std::stable_sort(lines.begin(), lines.end(), [](const line& a, const line& b) { return a.seconds < b.seconds; });
  return lines;
}

// KML orders the bytes alpha, blue, green, red, so opaque {31, 119, 180} becomes "ffb4771f".
std::string kml_colour(const colour& c, std::uint8_t alpha = 0xFF) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", alpha, c.blue, c.green, c.red);
  return text;
}

editor::polygon_point degrees(const path_point& p) { return {p.longitude / 1e6, p.latitude / 1e6}; }

}  // namespace

// Undated times are rounded offsets from start, and their hours run on past a day: 90000 s gives
// "+25:00:00". Dated times ignore start, drop the fraction of a second and are in UTC whatever the
// local zone.
std::string time_text(double seconds, bool dated, double start) {
  if (!dated) {
    const auto whole = static_cast<long>(std::lround(seconds - start));
    char text[32];
    std::snprintf(text, sizeof text, "+%02ld:%02ld:%02ld", whole / 3600, whole % 3600 / 60, whole % 60);
    return text;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

// An empty path returns at once, because the start and the total time are read from its first and
// last points.
void write_timeline(std::ostream& out, const replay_result& result, const timeline_options& options) {
  if (result.path.empty()) return;
  const double start = result.path.front().seconds;
  for (const line& l : timeline(result, options.events)) {
    out << time_text(l.seconds, options.dated, start) << "  " << position_text(l.latitude, l.longitude) << "  "
        << l.text << '\n';
    if (l.look) {
      out << time_text(l.seconds, options.dated, start) << "  " << position_text(l.latitude, l.longitude) << "    "
          << look_text(*l.look) << '\n';
    }
    if (options.explain && l.decision != nullptr) {
      // The record's own lines, less its first (the line above says it).
      const std::string text = trace::format_text(*l.decision);
      // A record text of a single line has nothing left after the cut and prints nothing.
      const auto rest = text.find('\n');
      if (rest != std::string::npos) out << text.substr(rest + 1) << '\n';
    }
  }
  std::size_t handoffs = 0, transitions = 0;
  for (const auto& d : result.decisions) {
    handoffs += d.kind == trace::decision_kind::handoff;
    transitions += d.kind == trace::decision_kind::bound_transition;
  }
  double inhibited = 0;
  for (const inhibit_stretch& s : result.inhibited) {
    // The same end rule as in the timeline, so the total is the sum of the durations shown there,
    // apart from rounding.
    const double end = s.last + 1 < result.path.size() ? result.path[s.last + 1].seconds : result.path[s.last].seconds;
    inhibited += end - result.path[s.first].seconds;
  }
  out << handoffs << " handoffs, " << transitions << " bound transitions, " << result.inhibited.size()
      << " stretches with transmission inhibited (" << duration_text(inhibited) << " in all) over "
      << duration_text(result.path.back().seconds - start) << '\n';
}

// The colour follows the area's place in the table, not its number, so inserting an area shifts
// the colours of those after it. The eight colours repeat: the ninth area has the first one's.
// Area 0 and areas not in the table are grey.
colour beam_colour(const kvnd::service_area_table& areas, std::uint32_t area) {
  static const colour palette[] = {{31, 119, 180}, {44, 160, 44},   {148, 103, 189}, {255, 127, 14},
                                   {140, 86, 75},  {227, 119, 194}, {23, 190, 207},  {188, 189, 34}};
  if (area == 0 || !areas.exists(area)) return {128, 128, 128};
  std::size_t place = 0;
  for (const auto& entry : areas) {
    if (entry.first == area) break;
    ++place;
  }
  return palette[place % std::size(palette)];
}

void write_replay_kml(const std::string& path, const std::string& title, const replay_result& result,
                      voyage_replay& unit, bool dated) {
  editor::kml::document doc;
  doc.name = title;
  // The track's placemarks refer to styles by the name "area-" and the number, so these names must
  // match the ones built below. Area 0 is added by hand to give stretches without a beam their
  // grey.
  doc.styles.push_back({"area-0", kml_colour({128, 128, 128}), 3});
  for (const auto& [id, area] : unit.areas())
    doc.styles.push_back({"area-" + std::to_string(id), kml_colour(beam_colour(unit.areas(), id)), 3});
  doc.styles.push_back({"inhibited", kml_colour({214, 39, 40}), 7});

  // An undated track has no real time to give, so its placemarks stay without a time span.
  auto timed = [&](editor::kml::placemark& mark, double begin, double end) {
    if (!dated) return;
    mark.begin = static_cast<std::uint32_t>(begin);
    mark.end = static_cast<std::uint32_t>(end);
  };

  // The track, one placemark for each stretch on one beam.
  editor::kml::folder track{"Track", {}};
  for (std::size_t first = 0; first < result.path.size();) {
    // With areas 3, 3, 5, 5 the first placemark takes points 0 to 2 and the second points 2 to 3.
    std::size_t last = first;
    while (last + 1 < result.path.size() && result.path[last + 1].area == result.path[first].area) ++last;
    editor::kml::placemark mark;
    const std::uint32_t area = result.path[first].area;
    mark.name = unit.area_name(area);
    mark.style = "area-" + std::to_string(area);
    // Joined to the next stretch's first point, so that the line goes on.
    const std::size_t end = std::min(last + 1, result.path.size() - 1);
    for (std::size_t i = first; i <= end; ++i) mark.line.push_back(degrees(result.path[i]));
    // Only a stretch made of the path's final point alone has a single position. It is drawn as a
    // point, since a line needs two.
    if (mark.line.size() < 2) {
      mark.point = mark.line.front();
      mark.line.clear();
    }
    mark.data = {{"area", std::to_string(area)}};
    timed(mark, result.path[first].seconds, result.path[end].seconds);
    track.placemarks.push_back(std::move(mark));
    // Continues from last, not end, so that the shared point also opens the next stretch.
    first = last + 1;
  }
  doc.folders.push_back(std::move(track));

  editor::kml::folder decisions{"Handoffs and bound transitions", {}};
  for (const event_line& e : result.events) {
    if (!is_decision_event(e.text)) continue;
    editor::kml::placemark mark;
    mark.name = e.text;
    mark.point = editor::polygon_point{e.longitude / 1e6, e.latitude / 1e6};
    if (e.look) mark.description = look_text(*e.look);
    timed(mark, e.seconds, e.seconds);
    decisions.placemarks.push_back(std::move(mark));
  }
  doc.folders.push_back(std::move(decisions));

  editor::kml::folder inhibited{"Transmit inhibited", {}};
  for (const inhibit_stretch& s : result.inhibited) {
    editor::kml::placemark mark;
    mark.name = "Transmit inhibited: " + reasons_text(s.reasons);
    mark.style = "inhibited";
    // The line stops at the last inhibited point, while the duration and the time span below run
    // on to the next one.
    for (std::size_t i = s.first; i <= s.last; ++i) mark.line.push_back(degrees(result.path[i]));
    if (mark.line.size() < 2) {
      mark.point = mark.line.front();
      mark.line.clear();
    }
    const double end = s.last + 1 < result.path.size() ? result.path[s.last + 1].seconds : result.path[s.last].seconds;
    mark.description = "for " + duration_text(end - result.path[s.first].seconds);
    mark.data = {{"reason", reasons_text(s.reasons)}};
    timed(mark, result.path[s.first].seconds, end);
    inhibited.placemarks.push_back(std::move(mark));
  }
  doc.folders.push_back(std::move(inhibited));
  editor::kml::write(doc, path);
}

}  // namespace replay
