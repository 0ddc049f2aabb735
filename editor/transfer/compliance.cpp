/*
 * Builds a report of where the unit was and whether it could transmit during a period, writes it
 * as CSV or KML, and parses the operator's times. build_compliance merges the event and tracking
 * logs into one walk in time order, in which transmit_state and area_in_use hold what is known so
 * far. stretch_builder turns changes of the transmit state into inhibited stretches, and the
 * positions met in the period give the gaps. The writers need only the finished report, which
 * holds copies and no pointers into the logs.
 */
#include "editor/transfer/compliance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "editor/exchange/kml_document.h"
#include "editor/transfer/transfer_file.h"

namespace editor {

namespace {

constexpr std::int32_t no_satellite = static_cast<std::int32_t>(0x80000000);

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The position is in millionths of a degree, negative to the west: -30000000 gives 30.0W and
// 19200000 gives 19.2E.
std::string satellite_text(std::int32_t position) {
  if (position == no_satellite) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%c", std::abs(std::int64_t{position}) / 1e6, position < 0 ? 'W' : 'E');
  return text;
}

const char* acu_state_text(std::uint32_t state) {
  switch (state) {
    case 0:
      return "antenna tracking";
    case 1:
      return "antenna searching";
    case 2:
      return "antenna blocked";
    case 3:
      return "antenna failure";
    default:
      return "antenna state unknown";
  }
}

std::string utc_text(std::uint32_t seconds) {
  const std::time_t t = seconds;
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::string minutes_text(std::uint32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds / 60.0);
  return text;
}

// What the unit's events say about the service area in use.
class area_in_use {
 public:
  // Whether the event was about it.
  bool apply(const std::string& text) {
    unsigned area = 0, bound = 0;
    int used = 0;
    // %n is not counted in the result, so the count of two would not prove that the closing
    // bracket matched; used > 0 does. It also marks where the description begins: "Handoff
    // succeeded to [1(2)] Atlantic West" gives area 1, bound 2 and "Atlantic West".
    if (std::sscanf(text.c_str(), "Handoff succeeded to [%u(%u)] %n", &area, &bound, &used) == 2 && used > 0) {
      area_ = area;
      bound_ = bound;
      description_ = text.substr(static_cast<std::size_t>(used));
      return true;
    }
    unsigned from = 0;
    if (std::sscanf(text.c_str(), "Transitioned from service bound %u to %u.", &from, &bound) == 2) {
      bound_ = bound;
      return true;
    }
    unsigned tarv = 0;
    if (std::sscanf(text.c_str(), "Current service area mismatch, updated TARV to match modem. (modem = %u, tarv = %u)",
                    &area, &tarv) == 2) {
      // The event names neither bound nor description, and the old ones may belong to another
      // area, so both are dropped.
      area_ = area;
      bound_ = 0;
      description_.clear();
      return true;
    }
    // These concern the service area and so earn a row, but they leave the area in use as it was.
    return starts_with(text, "Handoff failed to [") || starts_with(text, "SOTM was disabled");
  }
  std::string text() const {
    if (area_ == 0) return {};
    std::string out = std::to_string(area_);
    if (bound_ != 0) out += "(" + std::to_string(bound_) + ")";
    if (!description_.empty()) out += " " + description_;
    return out;
  }

 private:
  unsigned area_ = 0;
  unsigned bound_ = 0;
  std::string description_;
};

// Why the unit could not transmit, as far as its events and tracking records
// tell: the geography's reason and the antenna's, and a record that says
// transmission was off when no event explains it.
class transmit_state {
 public:
  // Whether the event was about transmission.
  bool apply(const event_record& e) {
    const std::string& t = e.text;
    if (t == "Started.") {
      // A new run: what the last one said no longer holds.
      geography_.reset();
      antenna_.reset();
      unexplained_ = false;
      return true;
    }
    if (starts_with(t, "Entered coordinated area ")) {
      // Geography has a single slot: a new entry replaces the last one, and the exit event clears
      // it whichever kind it was.
      geography_ = "coordinated area " + t.substr(std::string("Entered coordinated area ").size());
      return true;
    }
    if (t == "Entered shoreline proximity") {
      geography_ = "shoreline proximity";
      return true;
    }
    if (t == "Exited geographic blockage") {
      geography_.reset();
      return true;
    }
    if (starts_with(t, "Transmit Disabled, ")) {
      antenna_ = t.substr(std::string("Transmit Disabled, ").size());
      return true;
    }
    if (starts_with(t, "Transmit Enabled, ")) {
      antenna_.reset();
      return true;
    }
    return false;
  }
  // A record without a valid position changes nothing. Otherwise, transmission off counts as
  // unexplained only while no event reason stands. A record with transmission on does not lift the
  // events' reasons; only events do that.
  void apply(const tracking_record& r) {
    if (!r.position_valid()) return;
    unexplained_ = !r.tx_allowed && !geography_ && !antenna_;
  }
  bool inhibited() const { return geography_ || antenna_ || unexplained_; }
  std::vector<std::string> reasons() const {
    std::vector<std::string> out;
    if (geography_) out.push_back(*geography_);
    if (antenna_) out.push_back(*antenna_);
    if (unexplained_ && out.empty()) out.push_back("transmit off in the tracking record");
    return out;
  }

 private:
  std::optional<std::string> geography_;
  std::optional<std::string> antenna_;
  bool unexplained_ = false;
};

// The logs merged by time; an event comes before a record of the same second.
struct moment {
  std::uint32_t time;
  const event_record* event;
  const tracking_record* record;
};

// The moments point into both vectors, which must outlive the result unchanged. An event sorts
// before a record of its own second, so that a record with transmission off finds the event's
// reason already in place and is not taken as unexplained.
std::vector<moment> merged(const std::vector<event_record>& events, const std::vector<tracking_record>& tracking) {
  std::vector<moment> all;
  for (const auto& e : events) all.push_back({e.time, &e, nullptr});
  for (const auto& r : tracking) all.push_back({r.time, nullptr, &r});
  std::stable_sort(all.begin(), all.end(), [](const moment& a, const moment& b) {
    if (a.time != b.time) return a.time < b.time;
    return a.event != nullptr && b.event == nullptr;
  });
  return all;
}

// Turns the state after each moment into stretches clipped to [from_, to_]. Call observe in time
// order and finish once at the end, since it hands the collected stretches over.
class stretch_builder {
 public:
  stretch_builder(std::uint32_t from, std::uint32_t to) : from_(from), to_(to) {}
  void observe(std::uint32_t time, const transmit_state& state) {
    // Clamping lets the walk begin before the period: with from_ at 1000, a block seen at 400
    // opens a stretch at 1000. std::clamp needs from_ not above to_.
    const std::uint32_t at = std::clamp(time, from_, to_);
    if (state.inhibited()) {
      // Later inhibited moments only add reasons to the open stretch, so a change from one reason
      // to another without an allowed moment between stays one stretch.
      if (!open_) open_ = transmit_stretch{at, at, false, {}};
      for (const std::string& r : state.reasons()) {
        if (std::find(open_->reasons.begin(), open_->reasons.end(), r) == open_->reasons.end())
          open_->reasons.push_back(r);
      }
    } else if (open_) {
      open_->end = at;
      keep(std::move(*open_));
      open_.reset();
    }
  }
  std::vector<transmit_stretch> finish() {
    if (open_) {
      open_->end = to_;
      open_->open = true;
      keep(std::move(*open_));
      open_.reset();
    }
    return std::move(stretches_);
  }

 private:
  // With from_ at 1000, a block from 400 to 700 is clamped to 1000 at both ends and dropped; one
  // from 400 to 1300 is kept as 1000 to 1300.
  void keep(transmit_stretch s) {
    // Stretches wholly before the period leave nothing; they end at its start.
    if (s.end > from_ || (s.begin == s.end && s.begin > from_)) stretches_.push_back(std::move(s));
  }

  std::uint32_t from_, to_;
  std::optional<transmit_stretch> open_;
  std::vector<transmit_stretch> stretches_;
};

// The period's ends count like positions, so silence at its start or end is flagged too. With
// positions at 600 and 2000 in a period of 0 to 2500, the steps are 600, 1400 and 500, and only
// the one from 600 to 2000 exceeds 1200.
std::vector<position_gap> gaps_between(const std::vector<tracking_record>& positions, std::uint32_t from,
                                       std::uint32_t to) {
  std::vector<std::uint32_t> times{from};
  for (const auto& p : positions) times.push_back(p.time);
  times.push_back(to);
  std::vector<position_gap> gaps;
  for (std::size_t i = 1; i < times.size(); ++i) {
    // Exactly 20 minutes is not a gap. The first test keeps the unsigned difference from wrapping
    // if times are out of order.
    if (times[i] > times[i - 1] && times[i] - times[i - 1] > longest_silence_s)
      gaps.push_back({times[i - 1], times[i]});
  }
  return gaps;
}

std::pair<double, double> degrees_of(const tracking_record& r) { return {r.longitude / 1e6, r.latitude / 1e6}; }

std::string reasons_text(const std::vector<std::string>& reasons) {
  std::string out;
  for (const std::string& r : reasons) out += (out.empty() ? "" : "; ") + r;
  return out;
}

}  // namespace

// Walks the logs from their very beginning, because earlier events decide the state at from, but
// takes rows and positions only from the period, both ends included. from must not be later than
// to.
compliance_report build_compliance(const std::vector<event_record>& events,
                                   const std::vector<tracking_record>& tracking, std::uint32_t from, std::uint32_t to) {
  compliance_report report;
  report.from = from;
  report.to = to;
  transmit_state transmit;
  area_in_use area;
  stretch_builder stretches(from, to);
  for (const moment& m : merged(events, tracking)) {
    if (m.time > to) break;
    const bool inside = m.time >= from;
    if (m.event != nullptr) {
      // Both calls are made before the test below; joined there with ||, the area's update would
      // be skipped whenever the first returned true.
      const bool about_transmit = transmit.apply(*m.event);
      const bool about_area = area.apply(m.event->text);
      stretches.observe(m.time, transmit);
      if (inside && (about_transmit || about_area)) {
        report.rows.push_back({compliance_row::kind::event,
                               m.time,
                               std::nullopt,
                               std::nullopt,
                               {},
                               area.text(),
                               !transmit.inhibited(),
                               m.event->text});
      }
      continue;
    }
    const tracking_record& r = *m.record;
    transmit.apply(r);
    stretches.observe(m.time, transmit);
    if (!inside) continue;
    // Starts from the merged transmit state. A valid record then puts its own flag in, so a
    // position row can say allowed while an event's reason keeps the stretch open.
    compliance_row row{compliance_row::kind::position, r.time, std::nullopt, std::nullopt, {}, area.text(),
                       !transmit.inhibited(),          {}};
    if (r.position_valid()) {
      row.where = degrees_of(r);
      row.satellite = satellite_text(r.satellite_position);
      row.transmit = r.tx_allowed;
      row.detail = acu_state_text(r.acu_state);
      report.positions.push_back(r);
    } else {
      row.detail = "no position from the antenna";
    }
    report.rows.push_back(std::move(row));
  }
  report.inhibited = stretches.finish();
  report.gaps = gaps_between(report.positions, from, to);
  for (const transmit_stretch& s : report.inhibited) {
    report.rows.push_back({compliance_row::kind::inhibited,
                           s.begin,
                           s.end,
                           std::nullopt,
                           {},
                           {},
                           false,
                           reasons_text(s.reasons) + (s.open ? " (still at the period's end)" : "")});
  }
  for (const position_gap& g : report.gaps) {
    // The text states the length of longest_silence_s in words, so the two must change together.
    report.rows.push_back({compliance_row::kind::no_position,
                           g.begin,
                           g.end,
                           std::nullopt,
                           {},
                           {},
                           false,
                           "no position for more than 20 minutes"});
  }
  // Stretch and gap rows were appended last. The stable sort moves them to their begin time but,
  // within one second, keeps them after the event and position rows.
  std::stable_sort(report.rows.begin(), report.rows.end(),
                   [](const compliance_row& a, const compliance_row& b) { return a.time < b.time; });
  return report;
}

namespace {

// Quotes a text only if it holds a comma, a quote or a newline, and doubles its quotes: off, "x"
// becomes "off, ""x""".
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

const char* kind_text(compliance_row::kind what) {
  switch (what) {
    case compliance_row::kind::position:
      return "position";
    case compliance_row::kind::event:
      return "event";
    case compliance_row::kind::inhibited:
      return "transmit inhibited";
    case compliance_row::kind::no_position:
      return "no position";
  }
  return "";
}

std::string coordinate(double degrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", degrees);
  return text;
}

}  // namespace

// Each line must fill the header's ten columns, blank ones included. where holds longitude first,
// so the latitude column comes from second. The Transmit column stays blank for gaps, where the
// flag means nothing.
void write_compliance_csv(const compliance_report& report, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw local_file_error("unable to open file");
  out << "Time (UTC),Record,Latitude,Longitude,Satellite,Service Area,Transmit,Until (UTC),Minutes,Detail\n";
  for (const compliance_row& row : report.rows) {
    const bool stretch = row.until.has_value();
    out << utc_text(row.time) << ',' << kind_text(row.what) << ',' << (row.where ? coordinate(row.where->second) : "")
        << ',' << (row.where ? coordinate(row.where->first) : "") << ',' << csv_field(row.satellite) << ','
        << csv_field(row.area) << ','
        << (row.what == compliance_row::kind::no_position ? "" : (row.transmit ? "allowed" : "inhibited")) << ','
        << (stretch ? utc_text(*row.until) : "") << ',' << (stretch ? minutes_text(*row.until - row.time) : "") << ','
        << csv_field(row.detail) << '\n';
  }
  // Closing flushes what is still buffered, so a full disk is caught by the check after it instead
  // of being lost in the destructor.
  out.close();
  if (!out) throw local_file_error("failed to write to file!");
}

namespace {

using kml::placemark;

polygon_point point_of(const tracking_record& r) { return {r.longitude / 1e6, r.latitude / 1e6}; }

// The position nearest in time to t; nothing without positions.
std::optional<polygon_point> nearest(const std::vector<tracking_record>& positions, std::uint32_t t) {
  const tracking_record* best = nullptr;
  for (const auto& p : positions) {
    // The 64-bit difference can go below zero, where an unsigned one would wrap. The strict
    // comparison keeps the earlier of two equally near positions: for 150, 100 wins over 200.
    if (best == nullptr || std::llabs(std::int64_t{p.time} - t) < std::llabs(std::int64_t{best->time} - t)) best = &p;
  }
  if (best == nullptr) return std::nullopt;
  return point_of(*best);
}

// The positions of [begin, end] as a line, or the nearest one as a point;
// false when there is no position at all.
bool place(placemark& mark, const std::vector<tracking_record>& positions, std::uint32_t begin, std::uint32_t end) {
  for (const auto& p : positions) {
    if (p.time >= begin && p.time <= end) mark.line.push_back(point_of(p));
  }
  // Both ends are included above, so a gap between two positions becomes the line joining them.
  // With fewer than two positions inside, the one nearest to begin is used.
  if (mark.line.size() >= 2) return true;
  mark.line.clear();
  mark.point = nearest(positions, begin);
  return mark.point.has_value();
}

// Cuts the track where positions lie more than longest_silence_s apart, so that no line hides a
// gap. Positions at 0, 600 and 2000 give a line of two points and a single point.
kml::folder track_folder(const compliance_report& report) {
  kml::folder track{"Track", {}};
  std::vector<const tracking_record*> piece;
  auto flush = [&] {
    if (piece.empty()) return;
    placemark mark;
    mark.name = "Track " + utc_text(piece.front()->time) + " to " + utc_text(piece.back()->time);
    mark.style = "track";
    mark.begin = piece.front()->time;
    mark.end = piece.back()->time;
    for (const tracking_record* p : piece) mark.line.push_back(point_of(*p));
    if (mark.line.size() < 2) {
      mark.point = mark.line.front();
      mark.line.clear();
    }
    track.placemarks.push_back(std::move(mark));
    piece.clear();
  };
  for (const auto& p : report.positions) {
    if (!piece.empty() && p.time - piece.back()->time > longest_silence_s) flush();
    piece.push_back(&p);
  }
  flush();
  return track;
}

}  // namespace

// The style names set here are the ones the placemarks refer to, in track_folder as well, so they
// must change together. A stretch or gap is left out if the report has no position to place it by,
// though the CSV still lists it.
void write_compliance_kml(const compliance_report& report, const std::string& path) {
  kml::document doc;
  doc.name = "Compliance " + utc_text(report.from) + " to " + utc_text(report.to) + " UTC";
  doc.styles = {{"track", "ff00aa00", 2}, {"inhibited", "ff0000ff", 5}, {"no-position", "ff00a5ff", 3}};
  doc.folders.push_back(track_folder(report));

  kml::folder inhibited{"Transmit inhibited", {}};
  for (const transmit_stretch& s : report.inhibited) {
    placemark mark;
    mark.name = "Transmit inhibited: " + reasons_text(s.reasons);
    mark.description = utc_text(s.begin) + " to " + utc_text(s.end) + " UTC, " + minutes_text(s.end - s.begin) +
                       " minutes" + (s.open ? ", still inhibited at the period's end" : "");
    mark.style = "inhibited";
    mark.begin = s.begin;
    mark.end = s.end;
    mark.data = {{"reason", reasons_text(s.reasons)}, {"minutes", minutes_text(s.end - s.begin)}};
    if (place(mark, report.positions, s.begin, s.end)) inhibited.placemarks.push_back(std::move(mark));
  }
  doc.folders.push_back(std::move(inhibited));

  kml::folder silent{"No position", {}};
  for (const position_gap& g : report.gaps) {
    placemark mark;
    mark.name = "No position for " + minutes_text(g.end - g.begin) + " minutes";
    mark.description = utc_text(g.begin) + " to " + utc_text(g.end) + " UTC";
    mark.style = "no-position";
    mark.begin = g.begin;
    mark.end = g.end;
    if (place(mark, report.positions, g.begin, g.end)) silent.placemarks.push_back(std::move(mark));
  }
  doc.folders.push_back(std::move(silent));
  kml::write(doc, path);
}

std::optional<std::uint32_t> parse_utc_time(const std::string& text) {
  if (text.starts_with("@")) {
    std::uint32_t seconds = 0;
    const char* end = text.data() + text.size();
    const auto [at, failure] = std::from_chars(text.data() + 1, end, seconds);
    // from_chars takes no sign for an unsigned value and reports overflow, so @86400 is read while
    // @-1 and @4294967296 give nothing.
    if (failure != std::errc() || at != end || text.size() == 1) return std::nullopt;
    return seconds;
  }
  std::string t = text;
  if (t.ends_with("Z")) t.pop_back();
  std::tm parts{};
  int used = 0;
  // Demanding 10 characters insists on padded months and days: 2024-5-01 ends at 9 and is refused.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &used) != 3 ||
      used != 10) {
    return std::nullopt;
  }
  if (t.size() > 10) {
    if (t[10] != 'T' && t[10] != ' ') return std::nullopt;
    int more = 0;
    // more is stored after the minutes and again after the seconds. 12:30 gives 5 and 12:30:15
    // gives 8, each the full length; 12:30: also gives 5 but is 6 long, so it is refused.
    const int fields =
        std::sscanf(t.c_str() + 11, "%2d:%2d%n:%2d%n", &parts.tm_hour, &parts.tm_min, &more, &parts.tm_sec, &more);
    if (fields < 2 || 11 + more != static_cast<int>(t.size())) return std::nullopt;
  }
  if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
      parts.tm_min > 59 || parts.tm_sec > 60) {
    return std::nullopt;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // timegm reads the parts as UTC, where mktime would apply the local zone. The test after it
  // keeps the result within 32 unsigned bits, so years before 1970 give nothing.
  const std::time_t seconds = timegm(&parts);
  if (seconds < 0 || seconds > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<std::uint32_t>(seconds);
}

}  // namespace editor
