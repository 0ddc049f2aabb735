#pragma once
// A world map of the region dialogs: the shipped coastline in an
// equirectangular projection, land filled, a grid with the antimeridian marked, the
// dialog's polygons with the selected one highlighted, and the vessel where
// the unit last saw it. Dragging pans, the wheel (or + and −) zooms about
// the pointer, the arrow keys pan, Home shows everything. The map wraps
// round: a polygon that reaches past 180° shows on both sides of the line.

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "common/net/address.h"
#include "editor/exchange/kml.h"
#include "editor/forms/world_map.h"
#include "editor/transfer/unit_position.h"

class CWorldMapView : public QWidget {
  Q_OBJECT

 public:
  struct Polygon {
    std::vector<editor::polygon_point> points;
    QString label;
    // A coordinated area that forbids transmission shows in its own colour.
    bool forbidsTransmission = false;
  };

  // The colours, for those who check what was drawn.
  static const QColor seaColour;
  static const QColor coastColour;
  static const QColor landColour;
  static const QColor polygonOutline;
  static const QColor polygonFill;  // translucent
  static const QColor selectedOutline;
  static const QColor selectedFill;   // translucent
  static const QColor forbiddenFill;  // translucent
  static const QColor antimeridianColour;
  static const QColor vesselColour;

  explicit CWorldMapView(QWidget* parent = nullptr);
  ~CWorldMapView() override;

  void setPolygons(std::vector<Polygon> polygons);
  // -1 for none.
  void setSelected(int index);
  int selected() const { return m_selected; }

  // Shows every polygon (the world when there is none), or the selected one.
  void showAll();
  void showSelected();

  const editor::map_view& view() const { return m_view; }
  void setView(const editor::map_view& view);

  // Asks the unit for the vessel's position without waiting for it; the
  // answer (or its failure) shows when it comes. While the unit answers it
  // is asked again every refresh period, so that the mark follows the
  // vessel; after a failure it is not asked again.
  void locateVessel(net::ipv4 unit, bool markTypeOfService);
  static constexpr int defaultVesselRefresh = 2000;  // milliseconds
  void setVesselRefresh(int milliseconds) { m_vesselRefresh = milliseconds; }
  void setVessel(const std::optional<editor::vessel_position>& position);
  const std::optional<editor::vessel_position>& vessel() const { return m_vessel; }
  // What the map says about the vessel: asked, where, or why not.
  const QString& vesselNote() const { return m_vesselNote; }

  // Whether the coastline could be read from the program's data.
  static bool coastlineAvailable();

 signals:
  void vesselChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct VesselQuery;

  void drawGraticule(QPainter& painter) const;
  void drawAntimeridian(QPainter& painter) const;
  void drawCoastline(QPainter& painter) const;
  void drawPolygon(QPainter& painter, const Polygon& polygon, bool selected) const;
  void drawVessel(QPainter& painter) const;
  void drawNotes(QPainter& painter) const;
  void zoom(const QPointF& about, double factor);
  // One question to the unit on a thread of its own.
  void askForVessel();
  void vesselAnswered(const std::optional<editor::vessel_position>& position, const QString& unit,
                      const QString& failure);

  std::vector<Polygon> m_polygons;
  int m_selected = -1;
  editor::map_view m_view;
  // Until the operator moves the map it follows its size, showing all.
  bool m_moved = false;
  std::optional<QPointF> m_dragFrom;
  std::optional<editor::polygon_point> m_pointer;
  std::optional<editor::vessel_position> m_vessel;
  QString m_vesselNote;
  std::shared_ptr<VesselQuery> m_query;
  net::ipv4 m_unit;
  bool m_markTypeOfService = false;
  int m_vesselRefresh = defaultVesselRefresh;
  QTimer* m_vesselTimer;
};
