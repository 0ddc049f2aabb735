/*
 * Draws a replayed voyage as a PNG: grid, coastline, service bounds, coordinated areas, track and
 * handoffs, with a legend on top. draw_map fits one projection to the voyage's path and passes it
 * with a shared painter through the layers, each drawn over the one before. legend_entries builds
 * an equal projection from the same path and picture size, so that it lists areas by what the
 * picture shows. Helpers that set a brush clear it again before they return, since a brush left
 * behind would fill the next shapes. Without a path there is nothing to fit, and only the
 * background and the legend are drawn.
 */
#include "tools/replay/map_image.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

#include "tools/replay/replay_report.h"

namespace replay {

namespace {

// Longitude and latitude in degrees to pixels: an equirectangular view
// whose east-west scale is true at the middle latitude.
class projection {
 public:
  // Fits the path, held in millionths of a degree, into the picture. For longitudes -8 to 4 and
  // latitudes 48.8 to 51.98 the margin is 1.8, the centre -2 and 50.39, and shrink_ about 0.638.
  // The spans are then about 9.95 and 6.78, so in 1600x1000 the height decides with about 147
  // pixels a degree.
  projection(const replay_result& result, int width, int height) {
    // Starts inside out, so that the first point sets all four. An empty path would leave them so;
    // callers test for that first.
    double west = 180, east = -180, south = 90, north = -90;
    for (const path_point& p : result.path) {
      west = std::min(west, p.longitude / 1e6);
      east = std::max(east, p.longitude / 1e6);
      south = std::min(south, p.latitude / 1e6);
      north = std::max(north, p.latitude / 1e6);
    }
    // At least one degree on each side, so a voyage that stays in one spot still has spans above
    // zero to divide by below.
    const double margin = std::max({1.0, (east - west) * 0.15, (north - south) * 0.15});
    centre_lon_ = (west + east) / 2;
    // Keeps the cosine away from zero near the poles: at 80 degrees it is still about 0.17.
    centre_lat_ = std::clamp((south + north) / 2, -80.0, 80.0);
    shrink_ = std::cos(centre_lat_ * std::numbers::pi / 180);
    const double span_x = (east - west + 2 * margin) * shrink_;
    const double span_y = north - south + 2 * margin;
    // The smaller scale makes both spans fit; the other direction then shows more than its margin.
    scale_ = std::min(width / span_x, height / span_y);
    width_ = width;
    height_ = height;
  }
  // Latitude is subtracted because pixel rows count downwards while north is up.
  QPointF operator()(double lon, double lat) const {
    return {width_ / 2.0 + (lon - centre_lon_) * shrink_ * scale_, height_ / 2.0 - (lat - centre_lat_) * scale_};
  }
  // Integers are taken as millionths of a degree, doubles as degrees. The argument types alone
  // choose between them, so whole degrees passed as integers would land next to 0, 0.
  QPointF operator()(std::int32_t lon, std::int32_t lat) const { return (*this)(lon / 1e6, lat / 1e6); }
  // The degrees the picture spans.
  double west() const { return centre_lon_ - width_ / 2.0 / (shrink_ * scale_); }
  // The inverse of the mapping at the picture's right edge. Nothing wraps, so the result can lie
  // beyond 180.
  double east() const { return centre_lon_ + width_ / 2.0 / (shrink_ * scale_); }
  double south() const { return centre_lat_ - height_ / 2.0 / scale_; }
  double north() const { return centre_lat_ + height_ / 2.0 / scale_; }

 private:
  double centre_lon_ = 0, centre_lat_ = 0, shrink_ = 1, scale_ = 1;
  int width_ = 0, height_ = 0;
};

QColor qcolour(const colour& c, int alpha = 255) { return QColor(c.red, c.green, c.blue, alpha); }

// Used by both the map and the legend, so that a mark and its explanation keep the same colour.
const colour red{214, 39, 40};             // what inhibits transmission
const colour allowed_grey{120, 120, 120};  // a coordinated area that allows it
const colour edge_grey{110, 110, 110};
const QColor inhibit_red = qcolour(red);

void draw_graticule(QPainter& painter, const projection& to) {
  const double span = std::max(to.east() - to.west(), to.north() - to.south());
  // Takes the finest step that cuts the longer span into at most 12 parts: a span of 17 degrees
  // gives 34 parts at 0.5 and 17 at 1, but 8.5 at 2, so the step is 2. Above 240 degrees even 20
  // is too fine and 30 remains.
  double step = 30;
  for (const double s : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0}) {
    if (span / s <= 12) {
      step = s;
      break;
    }
  }
  const QPen line(QColor(180, 195, 210), 1);
  const QPen label(QColor(90, 105, 120));
  painter.setFont(QFont("DejaVu Sans", 9));
  // Starts at the first multiple of the step inside the picture: from -10.5 with step 2,
  // ceil(-5.25) is -5 and the first line is -10. The steps are exact in binary, so repeated adding
  // does not blur the labels.
  for (double lon = std::ceil(to.west() / step) * step; lon <= to.east(); lon += step) {
    painter.setPen(line);
    painter.drawLine(to(lon, to.south()), to(lon, to.north()));
    painter.setPen(label);
    painter.drawText(to(lon, to.south()) + QPointF(3, -4), QString::number(lon) + QStringLiteral("°"));
  }
  for (double lat = std::ceil(to.south() / step) * step; lat <= to.north(); lat += step) {
    painter.setPen(line);
    painter.drawLine(to(to.west(), lat), to(to.east(), lat));
    painter.setPen(label);
    painter.drawText(to(to.east(), lat) + QPointF(-40, -3), QString::number(lat) + QStringLiteral("°"));
  }
}

// Draws each segment as one path, lifting the pen where the coast leaves the surroundings of the
// picture or jumps across the 180th meridian.
void draw_coastline(QPainter& painter, const projection& to, const std::vector<coast_segment>& coastline) {
  painter.setPen(QPen(QColor(70, 70, 70), 1.2));
  for (const coast_segment& segment : coastline) {
    QPainterPath path;
    bool drawing = false;
    for (std::size_t i = 0; i < segment.size(); ++i) {
      const auto [lon, lat] = segment[i];
      // The two extra degrees let a line run on past the picture's edge instead of stopping short
      // of it.
      const bool near = lon >= to.west() - 2 && lon <= to.east() + 2 && lat >= to.south() - 2 && lat <= to.north() + 2;
      // Neighbours at 179.9 and -179.9 are close on the globe but 359.8 apart in number; joined,
      // they would draw a line right across the map.
      const bool jump = i > 0 && std::fabs(lon - segment[i - 1].first) > 180;
      if (!near || jump) {
        drawing = false;
        // A point after a jump that is itself near goes on to start a new stroke; a distant one is
        // dropped.
        if (!near) continue;
      }
      if (drawing) {
        path.lineTo(to(lon, lat));
      } else {
        path.moveTo(to(lon, lat));
        drawing = true;
      }
    }
    painter.drawPath(path);
  }
}

// The first vertex need not be repeated at the end, as drawPolygon closes the ring.
QPolygonF ring(const projection& to, const kvnd::geo::vertex_list& vertices) {
  QPolygonF polygon;
  for (const auto& v : vertices) polygon << to(v.longitude, v.latitude);
  return polygon;
}

// Outlines the bounds in their beam's colour, then lays the coordinated areas over them.
void draw_areas(QPainter& painter, const projection& to, voyage_replay& unit,
                const std::vector<kvnd::geo::coordinated_area_record>& coordinated) {
  for (const auto& [id, area] : unit.areas()) {
    QPen pen(qcolour(beam_colour(unit.areas(), id), 150), 1.5, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const auto& bound : unit.bounds(id)) painter.drawPolygon(ring(to, bound.shape.vertices));
  }
  for (const auto& area : coordinated) {
    const bool forbids = area.tx_enabled == 0;
    painter.setPen(QPen(forbids ? inhibit_red : qcolour(allowed_grey), 1.5));
    // The fill is red in both cases and differs only in strength: 45 of 255 is about 18 percent,
    // 15 about 6. The outline tells the two kinds apart by colour.
    painter.setBrush(QColor(inhibit_red.red(), inhibit_red.green(), inhibit_red.blue(), forbids ? 45 : 15));
    painter.drawPolygon(ring(to, area.vertices));
  }
  painter.setBrush(Qt::NoBrush);
}

// Where the antenna looks for the new satellite at a handoff: a line from
// the point towards its azimuth (north up), its elevation written at its end.
void draw_look(QPainter& painter, QPointF at, const kvnd::geo::look_angles& look) {
  constexpr double length = 34;
  const double azimuth = look.azimuth * 3.141592653589793 / 180;
  // Azimuth runs clockwise from north, hence sine for x and minus cosine for y: 0 degrees gives
  // (0, -34), straight up, and 90 gives (34, 0), to the right.
  const QPointF end = at + QPointF(std::sin(azimuth) * length, -std::cos(azimuth) * length);
  painter.setPen(QPen(QColor(60, 60, 60), 1.5, Qt::DashLine, Qt::RoundCap));
  painter.drawLine(at, end);
  painter.setFont(QFont("DejaVu Sans", 8));
  painter.setPen(QColor(40, 40, 40));
  painter.drawText(end + QPointF(std::sin(azimuth) * 4 - 14, -std::cos(azimuth) * 4 + 4),
                   QStringLiteral("el %1°").arg(look.elevation, 0, 'f', 0));
}

void draw_track(QPainter& painter, const projection& to, const replay_result& result, voyage_replay& unit) {
  // The stretches first, as a red band under the track.
  QPen band(QColor(inhibit_red.red(), inhibit_red.green(), inhibit_red.blue(), 150), 11, Qt::SolidLine, Qt::RoundCap,
            Qt::RoundJoin);
  painter.setPen(band);
  for (const inhibit_stretch& s : result.inhibited) {
    QPolygonF line;
    // first and last are indices into the path, both included.
    for (std::size_t i = s.first; i <= s.last; ++i) line << to(result.path[i].longitude, result.path[i].latitude);
    // A polyline of one point has no line to draw, so a stretch of a single position becomes a
    // round dot as wide as the band.
    if (line.size() == 1) {
      painter.drawPoint(line.front());
    } else {
      painter.drawPolyline(line);
    }
  }
  // Each leg takes the colour of the point it starts from, so the leg leading up to a change of
  // beam still has the old colour. Starting at 1 also leaves paths of no or one point without
  // legs.
  for (std::size_t i = 1; i < result.path.size(); ++i) {
    const path_point& a = result.path[i - 1];
    const path_point& b = result.path[i];
    painter.setPen(QPen(qcolour(beam_colour(unit.areas(), a.area)), 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(to(a.longitude, a.latitude), to(b.longitude, b.latitude));
  }
  for (const event_line& e : result.events) {
    // A handoff is recognised by the wording of its event, here and in the loop below; a change to
    // that text would make the marks vanish.
    if (e.text.starts_with("Handoff succeeded to [") && e.look)
      draw_look(painter, to(e.longitude, e.latitude), *e.look);
  }
  painter.setPen(QPen(Qt::black, 1.5));
  painter.setBrush(Qt::white);
  // A second pass, so that the circles lie above the lines of neighbouring handoffs too.
  for (const event_line& e : result.events) {
    if (e.text.starts_with("Handoff succeeded to [")) painter.drawEllipse(to(e.longitude, e.latitude), 5, 5);
  }
  painter.setBrush(Qt::NoBrush);
}

// Whether a ring's bounding box reaches into the picture.
bool in_view(const projection& to, const kvnd::geo::vertex_list& vertices) {
  if (vertices.empty()) return false;
  double west = 180, east = -180, south = 90, north = -90;
  for (const auto& v : vertices) {
    west = std::min(west, v.longitude / 1e6);
    east = std::max(east, v.longitude / 1e6);
    south = std::min(south, v.latitude / 1e6);
    north = std::max(north, v.latitude / 1e6);
  }
  // Compares boxes only, so a ring that surrounds the whole picture counts as in view although
  // none of its edges shows.
  return east >= to.west() && west <= to.east() && north >= to.south() && south <= to.north();
}

void draw_legend(QPainter& painter, const map_request& request, const std::vector<legend_entry>& entries) {
  const int line_height = 20;
  // Two rows more than the entries, for the title and the period: five entries give 7 rows and a
  // box 152 pixels high.
  const int rows = static_cast<int>(entries.size()) + 2;
  const QRectF box(12, 12, 460, rows * line_height + 12);
  painter.setPen(QPen(QColor(90, 90, 90), 1));
  painter.setBrush(QColor(255, 255, 255, 225));
  painter.drawRect(box);
  painter.setBrush(Qt::NoBrush);
  // The top of the current row. The lambdas below read it by reference, so it must move on only
  // after both mark and text are drawn.
  double y = box.top() + 6;
  auto text = [&](const QString& s, bool bold = false) {
    QFont font("DejaVu Sans", 10);
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(box.left() + 40, y, box.width() - 48, line_height), Qt::AlignVCenter | Qt::AlignLeft, s);
  };
  auto swatch = [&](const QPen& pen) {
    painter.setPen(pen);
    painter.drawLine(QPointF(box.left() + 10, y + line_height / 2.0), QPointF(box.left() + 32, y + line_height / 2.0));
  };
  auto small_box = [&](const QColor& edge, const QColor& fill) {
    painter.setPen(QPen(edge, 1.5));
    painter.setBrush(fill);
    painter.drawRect(QRectF(box.left() + 12, y + 4, 18, line_height - 8));
    painter.setBrush(Qt::NoBrush);
  };
  text(QString::fromStdString(request.title), true);
  y += line_height;
  text(QString::fromStdString(request.period));
  y += line_height;
  for (const legend_entry& e : entries) {
    using mark = legend_entry::mark;
    // Repeats the pens and fills of the map, some widths slightly changed; a change of style there
    // belongs here too. A kind without a case would show its text with no mark.
    switch (e.kind) {
      case mark::beam:
        swatch(QPen(qcolour(e.shade), 4));
        break;
      case mark::bound_edge:
        swatch(QPen(qcolour(e.shade, 150), 1.5, Qt::DashLine));
        break;
      case mark::coordinated_forbidden:
        small_box(qcolour(e.shade), qcolour(e.shade, 45));
        break;
      case mark::coordinated_allowed:
        // The edge takes the entry's grey, but the fill is faint red, as draw_areas paints it.
        small_box(qcolour(e.shade), qcolour(red, 15));
        break;
      case mark::inhibited:
        swatch(QPen(qcolour(e.shade, 150), 9));
        break;
      case mark::handoff:
        painter.setPen(QPen(Qt::black, 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(box.left() + 21, y + line_height / 2.0), 5, 5);
        painter.setBrush(Qt::NoBrush);
        break;
    }
    text(QString::fromStdString(e.text));
    y += line_height;
  }
}

}  // namespace

// Lists the beams in the order the voyage meets them, then other areas whose bounds are in view,
// then the general marks. The last two rows are added even when nothing was inhibited or handed
// off.
std::vector<legend_entry> legend_entries(const map_request& request, const replay_result& result, voyage_replay& unit,
                                         const std::vector<kvnd::geo::coordinated_area_record>& coordinated) {
  using mark = legend_entry::mark;
  std::vector<legend_entry> entries;
  std::vector<std::uint32_t> on_track;
  for (const path_point& p : result.path) {
    if (std::find(on_track.begin(), on_track.end(), p.area) == on_track.end()) on_track.push_back(p.area);
  }
  for (const std::uint32_t area : on_track) {
    entries.push_back({mark::beam, beam_colour(unit.areas(), area), unit.area_name(area)});
  }
  bool bounds_shown = false, forbidding = false, allowing = false;
  if (!result.path.empty()) {
    const projection to(result, request.width, request.height);
    for (const auto& [id, area] : unit.areas()) {
      bool shown = false;
      for (const auto& bound : unit.bounds(id)) shown = shown || in_view(to, bound.shape.vertices);
      bounds_shown = bounds_shown || shown;
      // An area on the track already has its beam row, so its bounds are covered by the general
      // row on edges below.
      if (shown && std::find(on_track.begin(), on_track.end(), id) == on_track.end()) {
        entries.push_back(
            {mark::bound_edge, beam_colour(unit.areas(), id), unit.area_name(id) + ": its service bounds"});
      }
    }
    // The flags gather the areas into one row for each kind, however many are in view.
    for (const auto& area : coordinated) {
      if (!in_view(to, area.vertices)) continue;
      (area.tx_enabled == 0 ? forbidding : allowing) = true;
    }
  }
  if (bounds_shown) {
    entries.push_back({mark::bound_edge, edge_grey, "service bound edges, dashed in their area's colour"});
  }
  if (forbidding) entries.push_back({mark::coordinated_forbidden, red, "coordinated area: no transmission inside"});
  if (allowing) entries.push_back({mark::coordinated_allowed, allowed_grey, "coordinated area: transmission allowed"});
  entries.push_back({mark::inhibited, red, "transmit inhibited"});
  entries.push_back({mark::handoff, {0, 0, 0}, "handoff, a dashed line towards its satellite"});
  return entries;
}

void draw_map(const std::string& png_path, const map_request& request, const replay_result& result, voyage_replay& unit,
              const std::vector<coast_segment>& coastline,
              const std::vector<kvnd::geo::coordinated_area_record>& coordinated) {
  QImage image(request.width, request.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(226, 238, 247));
  {
    // The block ends the painter before the image is saved, so the drawing is complete by then.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!result.path.empty()) {
      const projection to(result, request.width, request.height);
      draw_graticule(painter, to);
      draw_coastline(painter, to, coastline);
      draw_areas(painter, to, unit, coordinated);
      draw_track(painter, to, result, unit);
    }
    draw_legend(painter, request, legend_entries(request, result, unit, coordinated));
  }
  // save reports failure only by its result; thrown on, it reaches main and gives exit status 1.
  if (!image.save(QString::fromStdString(png_path), "PNG")) throw std::runtime_error(png_path + ": cannot be written");
}

}  // namespace replay
