#pragma once
// Dialog 209 "Service Bound Area Coordinates": the points of one polygon,
// longitude and latitude in degrees, edited in place. It edits a copy; the
// caller takes points() after OK.

#include <QDialog>
#include <vector>

#include "editor/exchange/kml.h"
#include "editor/ui/CCustomListViewCtrl.h"

class QPushButton;

class CPolygonEditDlg : public QDialog, private CCustomListViewCtrl::Parent {
  Q_OBJECT

 public:
  explicit CPolygonEditDlg(std::vector<editor::polygon_point> points, QWidget* parent = nullptr);

  const std::vector<editor::polygon_point>& points() const { return m_points; }
  CCustomListViewCtrl* list() const { return m_list; }

  void accept() override;

 private:
  // CCustomListViewCtrl::Parent
  bool beginLabelEdit(CCustomListViewCtrl::LabelEdit& edit) override;
  bool endLabelEdit(int row, int column, const std::optional<QString>& text) override;
  QString acceptedText(int row, int column, const QString& typed) override;

  void onInsert();
  void onRemove();
  void fillList();
  void updateButtons();

  std::vector<editor::polygon_point> m_points;
  CCustomListViewCtrl* m_list;
  QPushButton* m_remove;
};
