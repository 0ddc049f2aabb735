/*
 * Presents a vector of bound records through the hooks the base dialog calls. A row number is an
 * index into m_bounds, and texts, map polygons and KML names are made from the record at each
 * call, so nothing has to be kept in step. Changes go straight into that vector, which the caller
 * reads through bounds().
 */
#include "editor/ui/CServiceBoundsDlg.h"

#include "editor/forms/region_lists.h"
#include "editor/ui/CAdvancedSwitchingDlg.h"

namespace {

// The order follows the columns given to the base constructor: Label is 0, Points is 1.
enum column : int { label_column, points_column };

QStringList texts(const std::vector<std::string>& strings) {
  QStringList list;
  for (const std::string& s : strings) list << QString::fromStdString(s);
  return list;
}

}  // namespace

CServiceBoundsDlg::CServiceBoundsDlg(std::vector<kvnd::geo::bound_record> bounds, QWidget* parent)
    : CRegionsDlg(tr("Service Bounds"), {{tr("Label"), 100}, {tr("Points"), 64}}, parent), m_bounds(std::move(bounds)) {
  // Called here because the hooks reach this class only after the base constructor has ended and
  // m_bounds is filled.
  rebuild(m_bounds.empty() ? -1 : 0);
}

int CServiceBoundsDlg::regionCount() const { return static_cast<int>(m_bounds.size()); }

QStringList CServiceBoundsDlg::rowTexts(int row) const { return texts(editor::bound_row_texts(m_bounds.at(row))); }

CWorldMapView::Polygon CServiceBoundsDlg::mapPolygon(int row) const {
  const auto& bound = m_bounds.at(row);
  return {editor::polygon_points(bound.vertices), QString::fromStdString(bound.name), false};
}

int CServiceBoundsDlg::insertRegion() { return static_cast<int>(editor::insert_service_bound(m_bounds)); }

int CServiceBoundsDlg::removeRegion(int row) {
  m_bounds.erase(m_bounds.begin() + row);
  // Removing row 2 of 3 selects row 1; removing the last one left gives min(0, -1) = -1, no
  // selection.
  return std::min(row, regionCount() - 1);
}

int CServiceBoundsDlg::moveRegion(int row, bool up) {
  return static_cast<int>(editor::move_row(m_bounds, static_cast<std::size_t>(row), up));
}

std::vector<editor::polygon_point> CServiceBoundsDlg::regionPoints(int row) const {
  return editor::polygon_points(m_bounds.at(row).vertices);
}

void CServiceBoundsDlg::setRegionPoints(int row, std::span<const editor::polygon_point> points) {
  m_bounds.at(row).vertices = editor::polygon_vertices(points);
}

QString CServiceBoundsDlg::kmlName(int row) const { return QString::fromStdString(editor::kml_name(m_bounds.at(row))); }

bool CServiceBoundsDlg::editAdvanced(int row) {
  CAdvancedSwitchingDlg dialog(m_bounds.at(row).switching, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Stored after OK alone; any other ending returns false with the record unchanged.
  m_bounds.at(row).switching = dialog.table();
  return true;
}

bool CServiceBoundsDlg::beginCellEdit(CCustomListViewCtrl::LabelEdit& edit) { return edit.column == label_column; }

void CServiceBoundsDlg::endCellEdit(int row, int column, const std::string& text) {
  if (column == label_column) m_bounds.at(row).name = text;
}
