#include "editor/ui/CCoordinatedAreasDlg.h"

#include "editor/forms/region_lists.h"

CCoordinatedAreasDlg::CCoordinatedAreasDlg(std::vector<kvnd::geo::coordinated_area_record> areas, QWidget* parent)
    : CRegionsDlg(tr("Coordinated Areas"), {{tr("Id"), 40}, {tr("Enabled"), 60}, {tr("Shoreline"), 80}}, parent),
      m_areas(std::move(areas)) {
  hideAdvanced();
  // Called here and not left to the base constructor, during which m_areas does not exist and
  // virtual calls do not reach this class. The argument is the first row, or -1 when there are no
  // areas.
  rebuild(m_areas.empty() ? -1 : 0);
}

int CCoordinatedAreasDlg::regionCount() const { return static_cast<int>(m_areas.size()); }

QStringList CCoordinatedAreasDlg::rowTexts(int row) const {
  QStringList list;
  for (const std::string& s : editor::area_row_texts(m_areas.at(row))) list << QString::fromStdString(s);
  return list;
}

CWorldMapView::Polygon CCoordinatedAreasDlg::mapPolygon(int row) const {
  const auto& area = m_areas.at(row);
  // The flag is set only for an area with transmission off and no shoreline distance: off with 5
  // km gives false.
  return {editor::polygon_points(area.vertices), QString::fromStdString(editor::kml_name(area)),
          area.tx_enabled == 0 && area.shoreline_km <= 0};
}

int CCoordinatedAreasDlg::insertRegion() { return static_cast<int>(editor::insert_coordinated_area(m_areas)); }

int CCoordinatedAreasDlg::removeRegion(int row) {
  m_areas.erase(m_areas.begin() + row);
  // Returns the row now in the removed one's place, or the new last row: removing row 2 of three
  // gives 1, removing the only row gives -1.
  return std::min(row, regionCount() - 1);
}

int CCoordinatedAreasDlg::moveRegion(int row, bool up) {
  return static_cast<int>(editor::move_row(m_areas, static_cast<std::size_t>(row), up));
}

std::vector<editor::polygon_point> CCoordinatedAreasDlg::regionPoints(int row) const {
  return editor::polygon_points(m_areas.at(row).vertices);
}

void CCoordinatedAreasDlg::setRegionPoints(int row, std::span<const editor::polygon_point> points) {
  m_areas.at(row).vertices = editor::polygon_vertices(points);
}

QString CCoordinatedAreasDlg::kmlName(int row) const {
  return QString::fromStdString(editor::kml_name(m_areas.at(row)));
}

bool CCoordinatedAreasDlg::beginCellEdit(CCustomListViewCtrl::LabelEdit& edit) {
  // Filling choices makes the list open a drop-down for this column; the other columns get the
  // text editor, and no cell is refused.
  if (edit.column == editor::area_enabled_column) edit.choices = {QStringLiteral("0"), QStringLiteral("1")};
  return true;
}

void CCoordinatedAreasDlg::endCellEdit(int row, int column, const std::string& text) {
  editor::edit_area_cell(m_areas.at(row), column, text);
}
