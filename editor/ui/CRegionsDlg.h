#pragma once
// Dialog 208, the list of regions (service bounds or coordinated areas):
// rows edited in place, Insert, Remove, Up and Down, the polygon of the
// selected row through "Bounds...", its switching table through
// "Advanced...", its KML import and export, and a world map that shows every
// region with the selected one highlighted. The dialogs edit copies; OK
// hands them to the caller.

#include <QDialog>
#include <QString>
#include <span>
#include <vector>

#include "editor/exchange/kml.h"
#include "editor/ui/CCustomListViewCtrl.h"
#include "editor/ui/CWorldMapView.h"

class QPushButton;

class CRegionsDlg : public QDialog, private CCustomListViewCtrl::Parent {
  Q_OBJECT

 public:
  CCustomListViewCtrl* list() const { return m_list; }
  CWorldMapView* map() const { return m_map; }
  // The selected row, or -1.
  int selectedRow() const;
  void selectRow(int row);

  void accept() override;

 protected:
  struct Column {
    QString title;
    int width;
  };

  CRegionsDlg(const QString& caption, const std::vector<Column>& columns, QWidget* parent);

  // The list and the map again from the regions, with the row selected and
  // in view.
  void rebuild(int select);
  void hideAdvanced();

  virtual int regionCount() const = 0;
  virtual QStringList rowTexts(int row) const = 0;
  virtual CWorldMapView::Polygon mapPolygon(int row) const = 0;
  // Each returns the row to select afterwards.
  virtual int insertRegion() = 0;
  virtual int removeRegion(int row) = 0;
  virtual int moveRegion(int row, bool up) = 0;
  virtual std::vector<editor::polygon_point> regionPoints(int row) const = 0;
  virtual void setRegionPoints(int row, std::span<const editor::polygon_point> points) = 0;
  virtual QString kmlName(int row) const = 0;
  // "Advanced...": true when the region changed.
  virtual bool editAdvanced(int) { return false; }
  // False refuses the edit of the cell; choices make it a drop-down list.
  virtual bool beginCellEdit(CCustomListViewCtrl::LabelEdit& edit) = 0;
  // Takes a typed text into the region, or fails with the text to show.
  virtual void endCellEdit(int row, int column, const std::string& text) = 0;

 private:
  // CCustomListViewCtrl::Parent
  bool beginLabelEdit(CCustomListViewCtrl::LabelEdit& edit) override;
  bool endLabelEdit(int row, int column, const std::optional<QString>& text) override;
  QString acceptedText(int row, int column, const QString& typed) override;

  QPushButton* addButton(QLayout* layout, const QString& text, const char* name, void (CRegionsDlg::*handler)());
  void showError(const QString& text);
  void updateButtons();
  void onInsert();
  void onRemove();
  void onBounds();
  void onAdvanced();
  void onUp();
  void onDown();
  void onImportKml();
  void onExportKml();

  CCustomListViewCtrl* m_list;
  std::vector<int> m_minimumWidths;
  CWorldMapView* m_map;
  QPushButton* m_remove = nullptr;
  QPushButton* m_bounds = nullptr;
  QPushButton* m_advanced = nullptr;
  QPushButton* m_up = nullptr;
  QPushButton* m_down = nullptr;
  QPushButton* m_importKml = nullptr;
  QPushButton* m_exportKml = nullptr;
  QPushButton* m_showSelected = nullptr;
};
