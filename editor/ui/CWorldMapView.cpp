/*
 * Draws the world, the polygons and the vessel through one map_view, which turns degrees into
 * pixels and back. Mouse, wheel and keys change that view and ask for a repaint; m_moved records
 * that the view was chosen, and until then a resize or new polygons fit everything again. Items
 * are drawn once for each copy of the world in view, shifted by an offset in degrees. Vessel
 * positions come from a detached thread that posts its answer to the GUI thread, where a
 * single-shot timer starts the next question.
 */
#include "editor/ui/CWorldMapView.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "editor/forms/form_numbers.h"

using editor::map_view;
using editor::polygon_point;
using editor::screen_point;

const QColor CWorldMapView::seaColour(0xDD, 0xEA, 0xF3);
const QColor CWorldMapView::coastColour(0x5A, 0x6B, 0x4E);
const QColor CWorldMapView::landColour(0xEC, 0xE6, 0xD2);
const QColor CWorldMapView::polygonOutline(0x1F, 0x4E, 0x9C);
// The fourth number is the alpha: 0x50 is 80 of 255, about 31 %, so coast and grid stay visible
// beneath; the selected fill has 0x90, about 56 %.
const QColor CWorldMapView::polygonFill(0x1F, 0x4E, 0x9C, 0x50);
const QColor CWorldMapView::selectedOutline(0xE0, 0x6A, 0x00);
const QColor CWorldMapView::selectedFill(0xF5, 0x9B, 0x00, 0x90);
const QColor CWorldMapView::forbiddenFill(0xC0, 0x20, 0x20, 0x50);
const QColor CWorldMapView::antimeridianColour(0xB0, 0x00, 0x60);
const QColor CWorldMapView::vesselColour(0xC0, 0x00, 0x30);

namespace {

const QColor gridColour(0xB8, 0xC8, 0xD6);
const QColor noteColour(0x20, 0x20, 0x20);
const QColor staleVesselColour(0x80, 0x80, 0x80);
// The factor of one wheel notch or key press; three of them give 1.25³, nearly 2.
constexpr double zoomStep = 1.25;
constexpr double keyPanPixels = 60;

// The shoreline as one path in degrees, y = −latitude, read once from the
// data the program carries.
struct Shoreline {
  // While this is false the other members may be half filled and must not be drawn.
  bool read = false;
  QPainterPath path;   // the coastline's lines
  QPainterPath land;   // its rings, filled even-odd so that lakes stay open
  double west = -180;  // the longitudes the rings reach
  double east = 180;
};

const Shoreline& shoreline() {
  // Loaded at the first call and kept for the whole run, a failed load included: it is not tried
  // again.
  static const Shoreline shore = [] {
    Shoreline loaded;
    QFile file(QStringLiteral(":/map/coastline-low.txt.xz"));
    if (!file.open(QIODevice::ReadOnly)) return loaded;
    const QByteArray bytes = file.readAll();
    try {
      const editor::coastline coast = editor::read_coastline_xz(
          {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
      for (std::size_t i = 0; i < coast.segment_count(); ++i) {
        const auto segment = coast.segment(i);
        if (segment.empty()) continue;
        // Latitude is negated because screen y grows downwards; a plain scale and shift then place
        // the path.
        loaded.path.moveTo(segment.front().longitude, -segment.front().latitude);
        for (const polygon_point& p : segment.subspan(1)) loaded.path.lineTo(p.longitude, -p.latitude);
      }
      loaded.land.setFillRule(Qt::OddEvenFill);
      for (const editor::ring& ring : editor::land_rings(coast)) {
        QPolygonF outline;
        outline.reserve(static_cast<qsizetype>(ring.size()));
        for (const polygon_point& p : ring) outline << QPointF(p.longitude, -p.latitude);
        loaded.land.addPolygon(outline);
        loaded.land.closeSubpath();
      }
      const QRectF reach = loaded.land.boundingRect();
      // At least ±180: a ring running on to 190° makes east 190, while rings that end sooner leave
      // it at 180.
      loaded.west = std::min(-180.0, reach.left());
      loaded.east = std::max(180.0, reach.right());
      // Set last, so that an exception on the way leaves it false and the partly built paths
      // unused.
      loaded.read = true;
    } catch (const std::exception&) {
      // A map without its coastline still shows the polygons and the grid.
    }
    return loaded;
  }();
  return shore;
}

QPointF pixel(const map_view& view, const polygon_point& p, double offset = 0) {
  const screen_point s = view.to_screen({p.longitude + offset, p.latitude});
  return {s.x, s.y};
}

// "49.500°N 1.200°W": what an operator reads off a chart.
QString positionText(double longitude, double latitude) {
  // Brings longitudes of neighbouring world copies back to ±180: 190 becomes -170 and reads
  // 170.000°W.
  const double wrapped = std::remainder(longitude, 360.0);
  return QStringLiteral("%1\u00B0%2 %3\u00B0%4")
      .arg(QString::fromStdString(editor::fixed_text(std::fabs(latitude), 3)), latitude >= 0 ? "N" : "S",
           QString::fromStdString(editor::fixed_text(std::fabs(wrapped), 3)), wrapped >= 0 ? "E" : "W");
}

QString degreeLabel(double value, const char* positive, const char* negative) {
  // Rounded to whole minutes, since repeated adding of the step leaves small errors:
  // 0.30000000000000004 becomes 18/60 = 0.3, and a tiny remainder at the equator or Greenwich
  // becomes a plain 0° without a letter.
  const double rounded = std::round(value * 60) / 60;
  if (rounded == 0) return QStringLiteral("0\u00B0");
  return QStringLiteral("%1\u00B0%2")
      .arg(QString::number(std::fabs(rounded), 'g', 6), rounded > 0 ? positive : negative);
}

}  // namespace

// The answer of a vessel query comes back only while its map still wants it.
struct CWorldMapView::VesselQuery {
  // Held by the thread from its look at abandoned until the answer is posted, and by the map while
  // it sets the flag. The map therefore cannot be destroyed between the two.
  std::mutex lock;
  bool abandoned = false;
};

CWorldMapView::CWorldMapView(QWidget* parent) : QWidget(parent), m_vesselTimer(new QTimer(this)) {
  // Single shot, so that the next question waits for the answer to the last and slow units do not
  // gather threads.
  m_vesselTimer->setSingleShot(true);
  connect(m_vesselTimer, &QTimer::timeout, this, &CWorldMapView::askForVessel);
  setObjectName("worldMap");
  setMinimumSize(240, 160);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setCursor(Qt::OpenHandCursor);
  setToolTip(tr("Drag to move the map, wheel or + and - to zoom, Home to show everything"));
  m_view = editor::fit_view({}, width(), height());
}

CWorldMapView::~CWorldMapView() {
  // Once the flag is set the thread no longer touches the map. A call it posted before that is
  // dropped by Qt together with its receiver.
  if (m_query) {
    std::lock_guard guard(m_query->lock);
    m_query->abandoned = true;
  }
}

bool CWorldMapView::coastlineAvailable() { return shoreline().read; }

void CWorldMapView::setPolygons(std::vector<Polygon> polygons) {
  m_polygons = std::move(polygons);
  // The selection is kept by index, not by polygon, and is given up when the new list is too short
  // for it.
  if (m_selected >= static_cast<int>(m_polygons.size())) m_selected = -1;
  if (!m_moved) showAll();
  update();
}

void CWorldMapView::setSelected(int index) {
  // Anything out of range becomes -1, so that painting can index m_polygons without a check of its
  // own.
  m_selected = index >= 0 && index < static_cast<int>(m_polygons.size()) ? index : -1;
  update();
}

void CWorldMapView::showAll() {
  editor::geo_box box;
  for (const Polygon& polygon : m_polygons) box = editor::united(box, editor::bounding_box(polygon.points));
  // m_moved is left as it is: after a pan this fits the view once, but later resizes do not fit it
  // again unless Home has cleared the flag.
  m_view = editor::fit_view(box, width(), height());
  update();
}

void CWorldMapView::showSelected() {
  if (m_selected < 0 || m_polygons[m_selected].points.empty()) return;
  m_view = editor::fit_view(editor::bounding_box(m_polygons[m_selected].points), width(), height());
  // Counts as a move, or the next resize or setPolygons would go back to showing everything.
  m_moved = true;
  update();
}

void CWorldMapView::setView(const map_view& view) {
  m_view = view;
  // The size comes from the widget, whatever the caller's view holds, because the scale and centre
  // must apply to the area really painted.
  m_view.width = width();
  m_view.height = height();
  editor::clamp_view(m_view);
  m_moved = true;
  update();
}

// ---- the vessel ----

void CWorldMapView::locateVessel(net::ipv4 unit, bool markTypeOfService) {
  // Kept in members because the timer repeats the question without arguments.
  m_unit = unit;
  m_markTypeOfService = markTypeOfService;
  m_vesselNote = tr("Asking %1 where the vessel is...").arg(QString::fromStdString(unit.to_string()));
  update();
  askForVessel();
}

void CWorldMapView::askForVessel() {
  // A question asked by hand replaces the scheduled one; otherwise both would be sent.
  m_vesselTimer->stop();
  if (m_query) {
    // The earlier thread is not waited for: it runs to its end, finds the flag set and leaves
    // without posting.
    std::lock_guard guard(m_query->lock);
    m_query->abandoned = true;
  }
  // A new object for each question, shared with its thread, so that the flag and lock outlive both
  // the map and the next question.
  m_query = std::make_shared<VesselQuery>();
  // The unit may be far or gone: ask on a thread of its own, so that the
  // dialog answers at once and closes without waiting.
  std::thread([query = m_query, unit = m_unit, mark = m_markTypeOfService,
               name = QString::fromStdString(m_unit.to_string()), map = this] {
    // The thread works on its captured copies and reads no member of the map, which the GUI thread
    // may be changing meanwhile.
    std::optional<editor::vessel_position> position;
    QString failure;
    try {
      position = editor::query_vessel_position(unit, mark);
    } catch (const std::exception& refused) {
      // An exception leaving a thread would end the program, so it travels on as text.
      failure = QString::fromUtf8(refused.what());
    }
    std::lock_guard guard(query->lock);
    if (query->abandoned) return;
    // Widgets may be touched in the GUI thread alone, so the answer is queued to the map's thread.
    QMetaObject::invokeMethod(
        map, [map, position, name, failure] { map->vesselAnswered(position, name, failure); }, Qt::QueuedConnection);
  }).detach();
}

void CWorldMapView::vesselAnswered(const std::optional<editor::vessel_position>& position, const QString& unit,
                                   const QString& failure) {
  // After a failure the position is empty, so the old mark disappears too instead of standing at
  // an outdated place.
  m_vessel = position;
  if (!failure.isEmpty()) {
    m_vesselNote = tr("No vessel position from %1: %2").arg(unit, failure);
  } else if (!position) {
    m_vesselNote = tr("%1 knows no vessel position yet").arg(unit);
  } else {
    // Positions are in millionths of a degree: latitude 49500000 and longitude -1200000 read
    // 49.500°N 1.200°W.
    m_vesselNote = tr("Vessel at %1 (%2%3)")
                       .arg(positionText(position->longitude / 1e6, position->latitude / 1e6), unit,
                            position->current ? QString() : tr(", last known"));
  }
  update();
  emit vesselChanged();
  // The period runs from the answer, not from the question. A unit that knows no position yet is
  // asked again as well; a failure ends the series until locateVessel or another question starts
  // it.
  if (failure.isEmpty()) m_vesselTimer->start(m_vesselRefresh);
}

void CWorldMapView::setVessel(const std::optional<editor::vessel_position>& position) {
  // Does not end a running series of questions: its next answer replaces this position.
  m_vessel = position;
  m_vesselNote =
      position ? tr("Vessel at %1").arg(positionText(position->longitude / 1e6, position->latitude / 1e6)) : QString();
  update();
  emit vesselChanged();
}

// ---- drawing ----

void CWorldMapView::paintEvent(QPaintEvent*) {
  // Painted from back to front, each item over those before it.
  QPainter painter(this);
  painter.fillRect(rect(), seaColour);
  painter.setRenderHint(QPainter::Antialiasing);
  drawGraticule(painter);
  drawCoastline(painter);
  for (int i = 0; i < static_cast<int>(m_polygons.size()); ++i) {
    // The selected polygon is left for last, so that no neighbour's fill or outline covers it.
    if (i != m_selected) drawPolygon(painter, m_polygons[i], false);
  }
  if (m_selected >= 0) drawPolygon(painter, m_polygons[m_selected], true);
  drawAntimeridian(painter);
  drawVessel(painter);
  drawNotes(painter);
}

void CWorldMapView::drawGraticule(QPainter& painter) const {
  const editor::geo_box shown = m_view.visible();
  const double step = editor::graticule_step(m_view.pixels_per_degree);
  // Width 0 is Qt's cosmetic pen, one pixel at any scale.
  painter.setPen(QPen(gridColour, 0));
  painter.setFont(QFont(painter.font().family(), 7));
  // Starts at the first multiple of the step inside the view: with west at -7.3 and a step of 5,
  // ceil(-1.46) is -1 and the first line is at -5.
  for (double lon = std::ceil(shown.west / step) * step; lon <= shown.east; lon += step) {
    const double x = pixel(m_view, {lon, 0}).x();
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    // The loop may run past 180°, so the label is wrapped while the line is not: 190 is labelled
    // 170°W.
    painter.drawText(QPointF(x + 2, 10), degreeLabel(std::remainder(lon, 360.0), "E", "W"));
  }
  const double south = std::max(shown.south, -90.0);
  const double north = std::min(shown.north, 90.0);
  for (double lat = std::ceil(south / step) * step; lat <= north; lat += step) {
    const double y = pixel(m_view, {0, lat}).y();
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
    painter.drawText(QPointF(2, y - 2), degreeLabel(lat, "N", "S"));
  }
  // Beyond the poles there is no world.
  const double top = pixel(m_view, {0, 90}).y();
  const double bottom = pixel(m_view, {0, -90}).y();
  // With the pole at y = 40 the upper 40 pixels are filled, which also hides the ends of the
  // meridians drawn there.
  if (top > 0) painter.fillRect(QRectF(0, 0, width(), top), gridColour);
  if (bottom < height()) painter.fillRect(QRectF(0, bottom, width(), height() - bottom), gridColour);
}

// The antimeridian, where longitudes jump from 180°E to 180°W: over the
// polygons, so that one can see at once which of them cross it.
void CWorldMapView::drawAntimeridian(QPainter& painter) const {
  painter.setPen(QPen(antimeridianColour, 2, Qt::DashLine));
  // A span of no width, from 180 to 180, gives an offset for each copy of this meridian in view.
  for (const double offset : editor::world_offsets(m_view, 180, 180)) {
    const double x = pixel(m_view, {180, 0}, offset).x();
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    painter.drawText(QPointF(x + 4, height() - 22), QStringLiteral("180\u00B0"));
  }
}

void CWorldMapView::drawCoastline(QPainter& painter) const {
  const Shoreline& shore = shoreline();
  if (!shore.read) return;
  // The transform set below must not reach the later items, which are drawn in pixels.
  painter.save();
  QPen pen(coastColour, 1.0);
  pen.setCosmetic(true);  // one pixel wide whatever the scale
  const double s = m_view.pixels_per_degree;
  // Rings that go on past the antimeridian reach beyond ±180°.
  for (const double offset : editor::world_offsets(m_view, shore.west, shore.east)) {
    const QPointF origin = pixel(m_view, {offset, 0});
    // The path holds (longitude, -latitude), so x = s·longitude + origin.x and y = -s·latitude +
    // origin.y. At 10 pixels per degree, 20°E 50°N lies 200 pixels right of the origin and 500
    // above it.
    painter.setTransform(QTransform(s, 0, 0, s, origin.x(), origin.y()));
    painter.fillPath(shore.land, landColour);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shore.path);
  }
  painter.restore();
}

void CWorldMapView::drawPolygon(QPainter& painter, const Polygon& polygon, bool selected) const {
  if (polygon.points.empty()) return;
  const editor::geo_box box = editor::bounding_box(polygon.points);
  // Selection wins over the colour for forbidden transmission, so a selected area of that kind
  // looks like any other selected one.
  const QColor fill = selected ? selectedFill : polygon.forbidsTransmission ? forbiddenFill : polygonFill;
  painter.setPen(QPen(selected ? selectedOutline : polygonOutline, selected ? 2.5 : 1.2));
  painter.setBrush(fill);
  QFont font = painter.font();
  font.setPointSize(8);
  font.setBold(selected);
  painter.setFont(font);
  // With the whole world in view, a polygon from 175° to 185° is drawn at both edges: as it
  // stands, and 360° further west as -185° to -175°.
  for (const double offset : editor::world_offsets(m_view, box.west, box.east)) {
    QPolygonF ring;
    for (const polygon_point& p : polygon.points) ring << pixel(m_view, p, offset);
    painter.drawPolygon(ring);
    if (!polygon.label.isEmpty()) {
      // The middle of the bounding box, not of the area, so the label of a strongly bent polygon
      // may stand outside it.
      const QPointF centre = pixel(m_view, {(box.west + box.east) / 2, (box.south + box.north) / 2}, offset);
      painter.drawText(QRectF(centre.x() - 100, centre.y() - 10, 200, 20), Qt::AlignCenter, polygon.label);
    }
  }
}

void CWorldMapView::drawVessel(QPainter& painter) const {
  if (!m_vessel) return;
  const polygon_point at{m_vessel->longitude / 1e6, m_vessel->latitude / 1e6};
  // In millionths of a degree like the position: 90000000 is 90, due east.
  const double heading = m_vessel->heading / 1e6;
  const QColor colour = m_vessel->current ? vesselColour : staleVesselColour;
  painter.save();
  painter.setPen(QPen(Qt::white, 1.5));
  painter.setBrush(colour);
  for (const double offset : editor::world_offsets(m_view, at.longitude, at.longitude)) {
    const QPointF centre = pixel(m_view, at, offset);
    // Saved for each copy, as translate and rotate add to the transform already set.
    painter.save();
    painter.translate(centre);
    painter.rotate(heading);  // clockwise from north, as the screen turns
    // An arrowhead around the position, its tip 11 pixels up, which is north before the rotation.
    painter.drawPolygon(QPolygonF{QPointF(0, -11), QPointF(7, 8), QPointF(0, 4), QPointF(-7, 8)});
    painter.restore();
  }
  painter.restore();
}

void CWorldMapView::drawNotes(QPainter& painter) const {
  QFont font = painter.font();
  font.setPointSize(8);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const auto note = [&](const QString& text, Qt::Alignment side) {
    if (text.isEmpty()) return;
    QRectF box = metrics.boundingRect(text).adjusted(-4, -2, 4, 2);
    // The text is measured at the origin first, widened by a margin, and then moved into the lower
    // corner of its side.
    box.moveBottom(height() - 3);
    if (side == Qt::AlignLeft) {
      box.moveLeft(3);
    } else {
      box.moveRight(width() - 3);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRect(box);
    painter.setPen(noteColour);
    painter.drawText(box, Qt::AlignCenter, text);
  };
  if (m_pointer) note(positionText(m_pointer->longitude, m_pointer->latitude), Qt::AlignLeft);
  note(m_vesselNote, Qt::AlignRight);
  if (!shoreline().read) note(tr("coastline unavailable"), Qt::AlignLeft);
}

// ---- moving the map ----

void CWorldMapView::resizeEvent(QResizeEvent*) {
  if (!m_moved) {
    showAll();
    return;
  }
  // A view the operator chose keeps its scale; just the size changes, and the limits are applied
  // again for it.
  m_view.width = width();
  m_view.height = height();
  editor::clamp_view(m_view);
}

void CWorldMapView::zoom(const QPointF& about, double factor) {
  editor::zoom_about(m_view, {about.x(), about.y()}, factor);
  m_moved = true;
  update();
}

void CWorldMapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // A set m_dragFrom is what marks a drag; the move handler pans while it holds a value.
  m_dragFrom = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void CWorldMapView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // Mouse tracking is on, so this also runs with no button pressed and feeds the position note.
  m_pointer = m_view.to_geo({at.x(), at.y()});
  if (m_dragFrom) {
    editor::pan_view(m_view, at.x() - m_dragFrom->x(), at.y() - m_dragFrom->y());
    // Each event pans by the distance since the last one: x going 100, 110, 125 pans 10 and then
    // 15. Without this line the first 10 would count twice.
    m_dragFrom = at;
    m_moved = true;
  }
  update();
}

void CWorldMapView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  m_dragFrom.reset();
  setCursor(Qt::OpenHandCursor);
}

// Qt sends this in place of the second press, so no drag begins.
void CWorldMapView::mouseDoubleClickEvent(QMouseEvent* event) { zoom(event->position(), 2); }

void CWorldMapView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 for one notch. Finer wheels send parts of it: 60 gives 1.25^0.5, about 1.118,
  // and two of those make a full step; negative values zoom out.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0) zoom(event->position(), std::pow(zoomStep, notches));
  // Accepted even without vertical movement, so that the event does not go on to a parent widget.
  event->accept();
}

void CWorldMapView::keyPressEvent(QKeyEvent* event) {
  const QPointF middle(width() / 2.0, height() / 2.0);
  switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so both zoom in without Shift.
    case Qt::Key_Equal:
      zoom(middle, zoomStep);
      return;
    case Qt::Key_Minus:
      zoom(middle, 1 / zoomStep);
      return;
    case Qt::Key_Home:
      // Cleared so that the map follows its size and its polygons again, as it did when new.
      m_moved = false;
      showAll();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const bool horizontal = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
      // pan_view moves the picture, as a drag does: Left shifts it 60 pixels to the right, which
      // brings the west into view.
      const double sign = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up ? 1 : -1;
      editor::pan_view(m_view, horizontal ? sign * keyPanPixels : 0, horizontal ? 0 : sign * keyPanPixels);
      m_moved = true;
      update();
      return;
    }
    default:
      // Other keys go on to the dialog, where Escape and Enter have their meaning.
      QWidget::keyPressEvent(event);
  }
}

void CWorldMapView::leaveEvent(QEvent*) {
  // Takes the position note away, since no place is pointed at any more.
  m_pointer.reset();
  update();
}
