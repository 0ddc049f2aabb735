#pragma once
// "Coordinated Areas": the areas of the whole configuration where
// transmission is allowed or forbidden, or where a shoreline distance of
// their own applies.

#include <vector>

#include "common/geo/coordinated_area_file.h"
#include "editor/ui/CRegionsDlg.h"

class CCoordinatedAreasDlg : public CRegionsDlg {
  Q_OBJECT

 public:
  explicit CCoordinatedAreasDlg(std::vector<kvnd::geo::coordinated_area_record> areas, QWidget* parent = nullptr);

  const std::vector<kvnd::geo::coordinated_area_record>& areas() const { return m_areas; }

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
  bool beginCellEdit(CCustomListViewCtrl::LabelEdit& edit) override;
  void endCellEdit(int row, int column, const std::string& text) override;

 private:
  std::vector<kvnd::geo::coordinated_area_record> m_areas;
};
