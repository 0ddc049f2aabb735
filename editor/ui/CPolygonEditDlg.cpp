/*
 * Edits a copy of a polygon's points in a two-column table, where row n of the list and element n
 * of m_points are the same point. Cell edits come in through the list's parent callbacks:
 * endLabelEdit() parses and stores the number, and acceptedText() spells the stored number for the
 * cell. Inserting appends to both sides, while removing changes the vector and refills the list
 * from it.
 */
#include "editor/ui/CPolygonEditDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qt/CMessageBox.h"
#include "common/qt/control_id.h"
#include "editor/forms/region_lists.h"

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Returns a reference, so the same choice of column serves for storing a value and for showing it.
// Column 0 is the longitude and any other the latitude.
double& coordinate(editor::polygon_point& point, int column) { return column == 0 ? point.longitude : point.latitude; }

}  // namespace

CPolygonEditDlg::CPolygonEditDlg(std::vector<editor::polygon_point> points, QWidget* parent)
    : QDialog(parent), m_points(std::move(points)), m_list(new CCustomListViewCtrl(*this, this)) {
  setWindowTitle(tr("Service Bound Area Coordinates"));
  setControlId(this, 209);
  m_list->setObjectName("points");
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setColumnCount(2);
  m_list->setHorizontalHeaderLabels({tr("Longitute"), tr("Latitude")});
  m_list->setColumnWidth(0, 120);
  m_list->setColumnWidth(1, 120);
  m_list->horizontalHeader()->setStretchLastSection(true);

  auto* insert = new QPushButton(tr("Insert"), this);
  m_remove = new QPushButton(tr("&Remove"), this);
  insert->setObjectName("insert");
  m_remove->setObjectName("remove");
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
  // the focused one instead of OK.
  insert->setAutoDefault(false);
  m_remove->setAutoDefault(false);
  connect(insert, &QPushButton::clicked, this, &CPolygonEditDlg::onInsert);
  connect(m_remove, &QPushButton::clicked, this, &CPolygonEditDlg::onRemove);
  connect(m_list, &QTableWidget::itemSelectionChanged, this, &CPolygonEditDlg::updateButtons);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* side = new QVBoxLayout;
  side->addWidget(insert);
  side->addWidget(m_remove);
  side->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(m_list, 1);
  body->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(buttons);
  resize(380, 360);
  // Has to come after m_remove is created, because fillList() ends by setting that button's state.
  fillList();
}

void CPolygonEditDlg::accept() {
  // A cell still open is taken first; a refused one keeps the dialog open.
  if (m_list->isEditing() && !m_list->endEdit(true)) return;
  QDialog::accept();
}

void CPolygonEditDlg::fillList() {
  m_list->setRowCount(0);
  for (const editor::polygon_point& p : m_points) {
    m_list->appendRow(0, {text(editor::coordinate_text(p.longitude)), text(editor::coordinate_text(p.latitude))});
  }
  updateButtons();
}

void CPolygonEditDlg::updateButtons() { m_remove->setEnabled(!m_list->selectedRowNumbers().isEmpty()); }

void CPolygonEditDlg::onInsert() {
  if (m_list->isEditing()) m_list->endEdit(true);
  // The point must exist before its cell is opened below, since endLabelEdit() stores into the
  // element with the row's number.
  m_points.push_back({0, 0});
  m_list->appendRow(0, {editor::new_coordinate_text, editor::new_coordinate_text});
  const int row = m_list->rowCount() - 1;
  m_list->selectRow(row);
  m_list->editLabel(row, 0);
}

void CPolygonEditDlg::onRemove() {
  // The open cell is closed before fillList() takes away the row it belongs to.
  if (m_list->isEditing()) m_list->endEdit(false);
  const QList<int> rows = m_list->selectedRowNumbers();
  if (rows.isEmpty()) return;
  const int row = rows.constFirst();
  m_points.erase(m_points.begin() + row);
  fillList();
  // Refilling loses the selection, so the point that moved up is selected. Of four points,
  // removing row 1 selects the new row 1; removing row 3 leaves three rows, selects nothing and
  // disables Remove.
  if (row < m_list->rowCount()) m_list->selectRow(row);
}

bool CPolygonEditDlg::beginLabelEdit(CCustomListViewCtrl::LabelEdit&) { return true; }

bool CPolygonEditDlg::endLabelEdit(int row, int column, const std::optional<QString>& typed) {
  // No text means there is nothing to store, and the point keeps its value.
  if (!typed) return true;
  try {
    // The text is parsed before the assignment, so a throw leaves the point unchanged; the false
    // returned below refuses the edit.
    coordinate(m_points.at(row), column) = editor::read_coordinate(typed->toStdString());
    return true;
  } catch (const std::exception& failure) {
    CMessageBox::ask(this, QMessageBox::Critical, tr("Edit Field Failed"), QString::fromUtf8(failure.what()),
                     QMessageBox::Ok);
    return false;
  }
}

// Ignores what was typed, so that the cell matches the stored number in the same format fillList()
// uses.
QString CPolygonEditDlg::acceptedText(int row, int column, const QString&) {
  return text(editor::coordinate_text(coordinate(m_points.at(row), column)));
}
