/*
 * Supplies the region dialog with service bounds as its rows. The caller passes the records in by
 * value, runs the dialog and, once it is accepted, takes the edited ones from bounds().
 */
#pragma once
// "Service Bounds": the service bounds of one service area, each a named
// polygon with its switching table.

#include <vector>

#include "common/geo/service_bound_file.h"
#include "editor/ui/CRegionsDlg.h"

class CServiceBoundsDlg : public CRegionsDlg {
  Q_OBJECT

 public:
  explicit CServiceBoundsDlg(std::vector<kvnd::geo::bound_record> bounds, QWidget* parent = nullptr);

  // A reference into the dialog: copy the records if they are needed after it is gone.
  const std::vector<kvnd::geo::bound_record>& bounds() const { return m_bounds; }

 protected:
  int regionCount() const override;
  QStringList rowTexts(int row) const override;
  CWorldMapView::Polygon mapPolygon(int row) const override;
  int insertRegion() override;
  int removeRegion(int row) override;
  int moveRegion(int row, bool up) override;
  std::vector<editor::polygon_point> regionPoints(int row) const override;
  void setRegionPoints(int row, std::span<const editor::polygon_point> points) override;
  QString kmlName(int row) const override;
  bool editAdvanced(int row) override;
  bool beginCellEdit(CCustomListViewCtrl::LabelEdit& edit) override;
  void endCellEdit(int row, int column, const std::string& text) override;

 private:
  // In row order, so inserting, removing or moving an element renumbers the rows after it.
  std::vector<kvnd::geo::bound_record> m_bounds;
};
