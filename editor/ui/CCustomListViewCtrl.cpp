#include "editor/ui/CCustomListViewCtrl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "common/qt/control_id.h"
#include "editor/ui/list_navigation.h"

namespace {

// Limits the text an editor starts with; the cell itself may hold more.
constexpr int longestCellText = 256;
constexpr int idRole = Qt::UserRole;

}  // namespace

CCustomListViewCtrl::CTextEditor::CTextEditor(QWidget* parent) : m_edit(new QLineEdit(parent)) {
  m_edit->setObjectName("textEditor");
  m_edit->setFrame(false);
  m_edit->hide();
}

void CCustomListViewCtrl::CTextEditor::open(const LabelEdit& edit, const QRect& cell) {
  m_edit->setText(edit.text);
  m_edit->setGeometry(cell);
  m_edit->show();
  m_edit->setFocus(Qt::OtherFocusReason);
  m_edit->selectAll();
}

CCustomListViewCtrl::CComboEditor::CComboEditor(QWidget* parent) : m_combo(new QComboBox(parent)) {
  m_combo->setObjectName("comboEditor");
  m_combo->hide();
}

void CCustomListViewCtrl::CComboEditor::open(const LabelEdit& edit, const QRect& cell) {
  m_combo->clear();
  m_combo->addItems(edit.choices);
  // A text that is not among the choices gives -1, which leaves no current entry, so text() is
  // empty until one is picked.
  m_combo->setCurrentIndex(m_combo->findText(edit.text, Qt::MatchExactly));
  // A combo box can need more height than a row has: with a row of 19 and a hint of 24 it gets 24
  // and covers part of the next row.
  m_combo->setGeometry(cell.x(), cell.y(), cell.width(), std::max(cell.height(), m_combo->sizeHint().height()));
  m_combo->show();
  m_combo->setFocus(Qt::OtherFocusReason);
  m_combo->showPopup();
}

// The editors are children of the viewport because visualRect() gives cell positions in its
// coordinates.
CCustomListViewCtrl::CCustomListViewCtrl(Parent& parent, QWidget* widgetParent)
    : QTableWidget(widgetParent), m_parent(parent), m_textEditor(viewport()), m_comboEditor(viewport()) {
  setControlId(this, controlId);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Qt's own cell editing is off, so that user edits go through editLabel() and the parent can
  // refuse them.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setStretchLastSection(false);

  // The drop-down's view is watched too, because it receives the keys while the list is open.
  for (QWidget* editor : {static_cast<QWidget*>(m_textEditor.widget()), static_cast<QWidget*>(m_comboEditor.widget()),
                          static_cast<QWidget*>(m_comboEditor.widget()->view())}) {
    editor->setFont(font());
    editor->installEventFilter(this);
  }
}

// A row without an item in column 0 reports 0.
std::int64_t CCustomListViewCtrl::rowId(int row) const {
  const QTableWidgetItem* first = item(row, 0);
  return first == nullptr ? 0 : first->data(idRole).toLongLong();
}

void CCustomListViewCtrl::appendRow(std::int64_t id, const QStringList& texts) {
  const int row = rowCount();
  insertRow(row);
  for (int column = 0; column < columnCount(); ++column) {
    // Missing texts give empty cells and surplus ones are ignored, so each column gets an item.
    auto* cell = new QTableWidgetItem(column < texts.size() ? texts[column] : QString());
    if (column == 0) cell->setData(idRole, QVariant::fromValue<qlonglong>(id));
    setItem(row, column, cell);
  }
}

QList<int> CCustomListViewCtrl::selectedRowNumbers() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
  // The selection model lists rows in no promised order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool CCustomListViewCtrl::editLabel(int row, int column) {
  // An open edit is not replaced: the caller has to end it first.
  if (isEditing() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
  const QTableWidgetItem* cell = item(row, column);
  LabelEdit edit{row, column, cell == nullptr ? QString() : cell->text().left(longestCellText), {}};
  // Asked before anything changes, so a refusal leaves scrolling, focus and selection as they
  // were.
  if (!m_parent.beginLabelEdit(edit)) return false;

  const QModelIndex index = model()->index(row, column);
  // Scrolling moves the cell, so it has to come before visualRect() is taken for the editor.
  scrollTo(index);
  m_active = edit.choices.isEmpty() ? static_cast<CEditor*>(&m_textEditor) : &m_comboEditor;
  m_row = row;
  m_column = column;
  m_active->open(edit, visualRect(index));
  return true;
}

bool CCustomListViewCtrl::endEdit(bool keep) {
  if (!isEditing()) return false;
  CEditor* editor = std::exchange(m_active, nullptr);
  const QString text = editor->text();
  // The list takes the focus back before the editor hides, so that focus
  // does not wander to another window.
  setFocus(Qt::OtherFocusReason);
  editor->widget()->hide();
  const bool accepted = m_parent.endLabelEdit(m_row, m_column, keep ? std::optional<QString>(text) : std::nullopt);
  if (accepted && keep) {
    if (QTableWidgetItem* cell = item(m_row, m_column)) cell->setText(m_parent.acceptedText(m_row, m_column, text));
  }
  return accepted && keep;
}

void CCustomListViewCtrl::moveEdit(bool forward) {
  editor::list_cell at{m_row, m_column};
  // When the parent refuses the text the move stops here, and the selection stays put.
  if (!endEdit(true)) return;
  const int cells = rowCount() * columnCount();
  // Tries each cell at most once, ending with the one it started from: a 2 by 3 table allows six
  // tries. Without the limit, a parent that refuses every cell would keep this running.
  for (int tried = 0; tried < cells; ++tried) {
    at = forward ? editor::next_cell(at, rowCount(), columnCount())
                 : editor::previous_cell(at, rowCount(), columnCount());
    // The row is selected again only if it is not already the sole selected one.
    if (selectedRowNumbers() != QList<int>{at.row}) selectRow(at.row);
    if (editLabel(at.row, at.column)) return;
  }
}

void CCustomListViewCtrl::takeHighlightedEntry() {
  QComboBox* combo = m_comboEditor.widget();
  // Moving through the open list only highlights an entry; without this step the combo box would
  // still report its earlier text.
  const QModelIndex highlighted = combo->view()->currentIndex();
  if (highlighted.isValid()) combo->setCurrentIndex(highlighted.row());
  combo->hidePopup();
}

void CCustomListViewCtrl::keyPressEvent(QKeyEvent* event) {
  const QKeySequence pressed(event->keyCombination());
  for (const QKeySequence& command : m_commandKeys) {
    if (command.matches(pressed) == QKeySequence::ExactMatch) {
      event->ignore();
      return;
    }
  }
  QTableWidget::keyPressEvent(event);
}

void CCustomListViewCtrl::mousePressEvent(QMouseEvent* event) {
  if (isEditing()) {
    // A press elsewhere in the list does not end the edit but returns the focus to the editor;
    // editorLostFocus() lets the same press pass.
    m_active->widget()->setFocus(Qt::MouseFocusReason);
    return;
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  // The first plain click selects a row and the next one on it edits the cell. Clicks with Ctrl or
  // Shift go to the base class, which extends the selection.
  if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && index.isValid() &&
      selectionModel()->isRowSelected(index.row(), QModelIndex())) {
    editLabel(index.row(), index.column());
    return;
  }
  QTableWidget::mousePressEvent(event);
}

bool CCustomListViewCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (!isEditing()) return QTableWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // The window's accelerators wait while a cell is edited: its keys are
      // the editor's.
      event->accept();
      return true;
    case QEvent::KeyPress:
      return editorKey(static_cast<QKeyEvent*>(event));
    case QEvent::FocusOut:
      // Only the editor itself counts: its drop-down view also loses focus, for instance when the
      // list closes.
      if (watched == m_active->widget()) editorLostFocus(static_cast<QFocusEvent*>(event));
      // The editor still has to handle its own focus loss, so the event is passed on.
      return false;
    default:
      return QTableWidget::eventFilter(watched, event);
  }
}

bool CCustomListViewCtrl::editorKey(QKeyEvent* key) {
  // True while the drop-down is open, when the highlighted entry may differ from the current one.
  const bool fromList = m_active == &m_comboEditor && m_comboEditor.widget()->view()->isVisible();
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (fromList) takeHighlightedEntry();
      endEdit(true);
      return true;
    case Qt::Key_Escape:
      if (fromList) m_comboEditor.widget()->hidePopup();
      endEdit(false);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (fromList) takeHighlightedEntry();
      // Shift+Tab can arrive as Backtab or as Tab with Shift held; both go backwards.
      moveEdit(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      return true;
    default:
      // Other keys go on to the editor.
      return false;
  }
}

void CCustomListViewCtrl::editorLostFocus(QFocusEvent* focus) {
  // The focus going into the drop-down list's own list, and a press on the
  // list (which gives the focus back to the editor), do not end the edit.
  const auto insideEditor = [this](const QWidget* widget) {
    // Climbs the parents because the drop-down's popup is a descendant of the combo box, not the
    // combo box itself.
    for (; widget != nullptr; widget = widget->parentWidget()) {
      if (widget == m_active->widget()) return true;
    }
    return false;
  };
  if (insideEditor(QApplication::focusWidget()) || insideEditor(QApplication::activePopupWidget())) return;
  const QWidget* now = QApplication::focusWidget();
  if (focus->reason() == Qt::MouseFocusReason && (now == this || now == viewport())) return;
  // The focus has really gone elsewhere, so the text is kept, as with Enter.
  endEdit(true);
}
