/*
 * Sets what happened in a replay against what the unit's look-ahead had foretold a lead time
 * earlier, and prints the result as a table. The asking times come first, a forecast is then taken
 * for each, and the comparison pairs happenings and forecasts by index. Each row ends up with
 * either a predicted time or a phrase saying why there is none, and the table prints whichever it
 * has.
 */
#include "tools/replay/schedule.h"

#include <cmath>
#include <cstdio>

#include "tools/replay/replay_report.h"

namespace replay {

namespace {

namespace ahead = kvnd::ahead;

// An area missing from the table leaves the text unset instead of being looked up.
ahead::event as_event(const happening& h, const kvnd::service_area_table& areas) {
  ahead::event e;
  e.kind = h.kind;
  e.area = h.area;
  e.bound = h.bound;
  e.reason = static_cast<std::uint8_t>(h.reason);
  e.coordinated_area = h.coordinated_area;
  if (areas.exists(h.area)) e.area_text = areas.find(h.area).description;
  return e;
}

// Whether a predicted event foretells what happened.
bool foretells(const ahead::predicted& p, const happening& h) {
  // The kind of p is not checked here: compare passes a prediction of the same kind. Loss of
  // coverage has nothing further to agree on.
  switch (h.kind) {
    case ahead::event_kind::handoff:
    case ahead::event_kind::bound_transition:
      return p.area == h.area && p.bound == h.bound;
    case ahead::event_kind::mute:
    case ahead::event_kind::mute_end:
      return p.reason == h.reason && p.coordinated_area == h.coordinated_area;
    case ahead::event_kind::coverage_lost:
      return true;
  }
  return false;
}

std::string signed_seconds(double seconds) {
  char text[32];
  // The sign is always written: foretold for 1012 and happening at 1000 gives "+12 s", that is,
  // foretold too late.
  std::snprintf(text, sizeof text, "%+ld s", std::lround(seconds));
  return text;
}

// A forecast asked for before the voyage began was taken at its first tick,
// with no positions behind it: not the lead asked for.
constexpr double latest_asking = 60;

}  // namespace

// One time for each happening, in the same order, even when it falls before the voyage began;
// compare sorts those out.
std::vector<double> asking_times(const std::vector<happening>& happened, double lead) {
  std::vector<double> times;
  for (const happening& h : happened) times.push_back(h.seconds - lead);
  return times;
}

std::vector<schedule_row> compare(const std::vector<happening>& happened, const std::vector<forecast_taken>& forecasts,
                                  double lead) {
  std::vector<schedule_row> rows;
  for (std::size_t i = 0; i < happened.size(); ++i) {
    schedule_row row{happened[i], happened[i].seconds - lead, std::nullopt, {}, false};
    // With a lead of 600 and a voyage starting at 0, a happening at 300 asks for -300. A forecast
    // taken at 0 is more than 60 s later, so it is not used. A happening at 570 asks for -30 and
    // is still compared.
    if (i >= forecasts.size() || forecasts[i].seconds > row.asked + latest_asking) {
      row.otherwise = "too soon after the start to be foretold";
      rows.push_back(std::move(row));
      continue;
    }
    const forecast_taken& f = forecasts[i];
    row.asked = f.seconds;
    row.course_changing = f.course.state == ahead::course_state::changing;
    if (!f.course.has_course()) {
      row.otherwise = "no course";
    } else {
      // Only the earliest listed prediction of the same kind counts. A correct one further down
      // the list still gives "foresaw another first".
      const ahead::predicted* first = nullptr;
      for (const auto& p : f.forecast.events) {
        if (p.kind == happened[i].kind) {
          first = &p;
          break;
        }
      }
      if (first != nullptr && foretells(*first, happened[i])) {
        // A prediction's seconds count from its forecast: taken at 400 and 590 ahead, it means
        // 990.
        row.predicted = f.seconds + first->seconds;
      } else {
        row.otherwise = first == nullptr ? "not foreseen" : "foresaw another first";
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string happening_text(const happening& h, const kvnd::service_area_table& areas) {
  return ahead::event_text(as_event(h, areas));
}

void write_schedule(std::ostream& out, const std::vector<schedule_row>& rows, const kvnd::service_area_table& areas,
                    double lead, bool dated, double start) {
  char heading[96];
  std::snprintf(heading, sizeof heading, "Predicted %.0f min ahead by the unit's look-ahead:\n", lead / 60);
  out << heading;
  if (rows.empty()) out << "  nothing to foretell\n";
  for (const schedule_row& r : rows) {
    char text[64];
    // Pads the text so that the next column lines up; anything past 63 bytes is cut off by the
    // buffer.
    std::snprintf(text, sizeof text, "%-52s", happening_text(r.actual, areas).c_str());
    out << "  " << time_text(r.actual.seconds, dated, start) << "  " << text << "  ";
    if (r.predicted) {
      out << "foretold " << time_text(*r.predicted, dated, start) << " ("
          << signed_seconds(*r.predicted - r.actual.seconds) << ")";
    } else {
      out << r.otherwise;
    }
    if (r.course_changing) out << ", course changing";
    out << '\n';
  }
}

}  // namespace replay
