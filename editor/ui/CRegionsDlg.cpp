/*
 * Keeps a table of regions and a world map in step, with the region data reached through calls
 * such as regionCount(), rowTexts() and setRegionPoints(). Most commands take the selected row,
 * change the data, then call rebuild(), which refills table and map and selects a row. A finished
 * cell edit refreshes only the map, so the table is not torn down under it. The constructor leaves
 * both views empty; regions appear with the first rebuild().
 */
#include "editor/ui/CRegionsDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "common/qt/CFileDialog.h"
#include "common/qt/CMessageBox.h"
#include "common/qt/control_id.h"
#include "editor/ui/CPolygonEditDlg.h"

namespace {

const QString kmlFilter = QStringLiteral("Keyhole Markup Language (*.kml)");
const QString kmlSuffix = QStringLiteral("kml");

}  // namespace

CRegionsDlg::CRegionsDlg(const QString& caption, const std::vector<Column>& columns, QWidget* parent)
    : QDialog(parent), m_list(new CCustomListViewCtrl(*this, this)), m_map(new CWorldMapView(this)) {
  setWindowTitle(caption);
  setControlId(this, 208);
  m_list->setObjectName("regions");
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setColumnCount(static_cast<int>(columns.size()));
  QStringList titles;
  for (const Column& column : columns) titles << column.title;
  m_list->setHorizontalHeaderLabels(titles);
  for (const Column& column : columns) {
    // The larger of the given width and the title's width plus 16 pixels. A width of 60 with a
    // title 70 pixels wide gives 86. rebuild() uses these as lower limits.
    m_minimumWidths.push_back(
        std::max(column.width, m_list->horizontalHeader()->fontMetrics().horizontalAdvance(column.title) + 16));
  }
  m_list->horizontalHeader()->setStretchLastSection(true);
  connect(m_list, &QTableWidget::itemSelectionChanged, this, &CRegionsDlg::updateButtons);

  auto* side = new QVBoxLayout;
  addButton(side, tr("Insert"), "insert", &CRegionsDlg::onInsert);
  m_remove = addButton(side, tr("Remove"), "remove", &CRegionsDlg::onRemove);
  m_bounds = addButton(side, tr("Bounds..."), "bounds", &CRegionsDlg::onBounds);
  m_advanced = addButton(side, tr("Advanced..."), "advanced", &CRegionsDlg::onAdvanced);
  m_up = addButton(side, tr("Up"), "up", &CRegionsDlg::onUp);
  m_down = addButton(side, tr("Down"), "down", &CRegionsDlg::onDown);
  m_importKml = addButton(side, tr("Import KML"), "importKml", &CRegionsDlg::onImportKml);
  m_exportKml = addButton(side, tr("Export KML"), "exportKml", &CRegionsDlg::onExportKml);
  side->addStretch();

  auto* listSide = new QWidget(this);
  auto* listLayout = new QHBoxLayout(listSide);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(m_list, 1);
  listLayout->addLayout(side);

  // The map, with what moves it to the regions.
  auto* mapSide = new QWidget(this);
  auto* mapLayout = new QVBoxLayout(mapSide);
  mapLayout->setContentsMargins(0, 0, 0, 0);
  mapLayout->addWidget(m_map, 1);
  auto* mapButtons = new QHBoxLayout;
  // No handler is passed, because the click goes straight to the map instead of to a method of
  // this dialog.
  QPushButton* showAll = addButton(mapButtons, tr("Show All"), "showAll", nullptr);
  connect(showAll, &QPushButton::clicked, m_map, &CWorldMapView::showAll);
  m_showSelected = addButton(mapButtons, tr("Show Selected"), "showSelected", nullptr);
  connect(m_showSelected, &QPushButton::clicked, m_map, &CWorldMapView::showSelected);
  mapButtons->addStretch();
  mapLayout->addLayout(mapButtons);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(listSide);
  splitter->addWidget(mapSide);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({380, 560});

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRegionsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(buttons);
  resize(960, 540);
}

QPushButton* CRegionsDlg::addButton(QLayout* layout, const QString& text, const char* name,
                                    void (CRegionsDlg::*handler)()) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  // Keeps Enter from pressing whichever of these buttons has the focus instead of OK.
  button->setAutoDefault(false);
  if (handler != nullptr) connect(button, &QPushButton::clicked, this, handler);
  layout->addWidget(button);
  return button;
}

void CRegionsDlg::hideAdvanced() { m_advanced->hide(); }

// Returns -1 when nothing is selected. The commands test for that, and updateButtons() passes it
// on to the map as it is.
int CRegionsDlg::selectedRow() const {
  const QList<int> rows = m_list->selectedRowNumbers();
  return rows.isEmpty() ? -1 : rows.constFirst();
}

void CRegionsDlg::selectRow(int row) {
  // A row outside the list clears the selection, so callers may pass -1 or a row that has just
  // gone. With three rows, 0 to 2 select and 3 clears.
  if (row < 0 || row >= m_list->rowCount()) {
    m_list->clearSelection();
    return;
  }
  m_list->selectRow(row);
  m_list->scrollTo(m_list->model()->index(row, 0));
}

// Reads everything again from the region data, so it must run after the data has changed. One loop
// fills table and polygons, which keeps polygon n and row n the same region; the selection relies
// on that when it is passed to the map.
void CRegionsDlg::rebuild(int select) {
  m_list->setRowCount(0);
  std::vector<CWorldMapView::Polygon> polygons;
  for (int row = 0; row < regionCount(); ++row) {
    m_list->appendRow(row, rowTexts(row));
    polygons.push_back(mapPolygon(row));
  }
  m_map->setPolygons(std::move(polygons));
  // The classic widths, wider where a name needs it; the last column takes
  // what is left.
  for (int column = 0; column < m_list->columnCount(); ++column) {
    m_list->resizeColumnToContents(column);
    // The contents decide only above the minimum: with a minimum of 120, a content width of 150
    // gives 150 and one of 80 gives 120.
    m_list->setColumnWidth(column, std::max(m_minimumWidths[column], m_list->columnWidth(column)));
  }
  // Selecting waits until the rows and polygons are in place, since the index refers to the new
  // ones. updateButtons() is then called directly because no selection signal comes when the
  // selection stays empty.
  selectRow(select);
  updateButtons();
}

void CRegionsDlg::updateButtons() {
  const int row = selectedRow();
  const bool selected = row >= 0;
  for (QPushButton* button : {m_remove, m_bounds, m_advanced, m_importKml, m_exportKml, m_showSelected}) {
    button->setEnabled(selected);
  }
  // Up needs a row above and Down a row below. With three rows, row 0 allows only Down and row 2
  // only Up; a single row allows neither.
  m_up->setEnabled(selected && row > 0);
  m_down->setEnabled(selected && row + 1 < m_list->rowCount());
  // This is also how a selection made in the list reaches the map.
  m_map->setSelected(row);
}

void CRegionsDlg::showError(const QString& text) {
  CMessageBox::ask(this, QMessageBox::Critical, tr("Error Occured"), text, QMessageBox::Ok);
}

void CRegionsDlg::accept() {
  // An open cell is stored first; if its text is refused, the dialog stays open so that it can be
  // corrected.
  if (m_list->isEditing() && !m_list->endEdit(true)) return;
  QDialog::accept();
}

// ---- in-place edits ----

bool CRegionsDlg::beginLabelEdit(CCustomListViewCtrl::LabelEdit& edit) { return beginCellEdit(edit); }

bool CRegionsDlg::endLabelEdit(int row, int column, const std::optional<QString>& typed) {
  if (!typed) return true;
  try {
    // A throw here refuses the edit and returns before the map is touched.
    endCellEdit(row, column, typed->toStdString());
  } catch (const std::exception& failure) {
    showError(QString::fromUtf8(failure.what()));
    return false;
  }
  // The map's labels follow; the list keeps its rows (and the open edit's
  // neighbours) as they are.
  std::vector<CWorldMapView::Polygon> polygons;
  for (int i = 0; i < regionCount(); ++i) polygons.push_back(mapPolygon(i));
  m_map->setPolygons(std::move(polygons));
  // Sent after the new polygons, so that the row number refers to them.
  m_map->setSelected(selectedRow());
  return true;
}

// Asks for the row's texts again, so the cell shows what the data now says rather than what was
// typed. The typed text serves only for a column that rowTexts() does not supply.
QString CRegionsDlg::acceptedText(int row, int column, const QString& typed) {
  const QStringList texts = rowTexts(row);
  return column < texts.size() ? texts[column] : typed;
}

// ---- commands ----

void CRegionsDlg::onInsert() {
  if (m_list->isEditing()) m_list->endEdit(true);
  // The number insertRegion() returns is the row selected after the refill; removing and moving
  // work the same way.
  rebuild(insertRegion());
}

void CRegionsDlg::onRemove() {
  const int row = selectedRow();
  if (row < 0) return;
  // Ended with false, unlike in the other commands, because the region the cell belongs to is
  // about to go.
  if (m_list->isEditing()) m_list->endEdit(false);
  rebuild(removeRegion(row));
}

void CRegionsDlg::onUp() {
  const int row = selectedRow();
  if (row < 0) return;
  // The open edit is ended before the move, while its row number still means the same region. The
  // flag passed to moveRegion() is true for up and false for down.
  if (m_list->isEditing()) m_list->endEdit(true);
  rebuild(moveRegion(row, true));
}

void CRegionsDlg::onDown() {
  const int row = selectedRow();
  if (row < 0) return;
  if (m_list->isEditing()) m_list->endEdit(true);
  rebuild(moveRegion(row, false));
}

void CRegionsDlg::onBounds() {
  const int row = selectedRow();
  if (row < 0) return;
  // The polygon dialog works on its own copy, so nothing reaches the region until its points are
  // set after OK.
  CPolygonEditDlg editor(regionPoints(row), this);
  if (editor.exec() != QDialog::Accepted) return;
  try {
    setRegionPoints(row, editor.points());
  } catch (const std::exception& failure) {
    showError(QString::fromUtf8(failure.what()));
  }
  // Runs after a failure as well, so that the list and map show what the region really holds.
  rebuild(row);
}

void CRegionsDlg::onAdvanced() {
  const int row = selectedRow();
  // The list is refilled only when editAdvanced() returns true.
  if (row >= 0 && editAdvanced(row)) rebuild(row);
}

void CRegionsDlg::onImportKml() {
  const int row = selectedRow();
  if (row < 0) return;
  const QString path = CFileDialog::getOpenFileName(this, kmlFilter, kmlSuffix);
  if (path.isEmpty()) return;
  std::vector<editor::polygon_point> points = regionPoints(row);
  // Kept for the comparison below, since an exception alone does not tell whether the points
  // changed. An import that yields the same points stores nothing and leaves the views alone.
  const std::vector<editor::polygon_point> before = points;
  try {
    editor::import_kml(path.toStdString(), points, [this](const std::string& warning) {
      CMessageBox::ask(this, QMessageBox::Warning, tr("Warning"), QString::fromStdString(warning), QMessageBox::Ok);
    });
  } catch (const std::exception& failure) {
    showError(QString::fromUtf8(failure.what()));
  }
  // The first polygon, once read, has replaced the points even when a later
  // one failed.
  if (points == before) return;
  try {
    setRegionPoints(row, points);
  } catch (const std::exception& failure) {
    showError(QString::fromUtf8(failure.what()));
  }
  rebuild(row);
}

void CRegionsDlg::onExportKml() {
  const int row = selectedRow();
  if (row < 0) return;
  const QString path = CFileDialog::getSaveFileName(this, kmlFilter, kmlSuffix);
  if (path.isEmpty()) return;
  try {
    // Exports the points the region holds now. Nothing in the dialog changes, so no rebuild()
    // follows.
    editor::export_kml(path.toStdString(), kmlName(row).toStdString(), regionPoints(row));
  } catch (const std::exception& failure) {
    showError(QString::fromUtf8(failure.what()));
  }
}
