/*
 * Edits a private copy of a switching table through a list of its entries. Entry 0 holds the
 * defaults and has no row; every other row carries its table index, which is how the handlers find
 * the entry to change. Each handler runs a dialog, alters m_table and calls rebuild, which sorts,
 * refills the list and renumbers the rows, so an index is good only until the next rebuild. Edits
 * stay in m_table even after Cancel, so a caller has to check the dialog's result before using
 * table().
 */
#include "editor/ui/CAdvancedSwitchingDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/qt/CMessageBox.h"
#include "common/qt/control_id.h"
#include "editor/ui/CModulatorExtraEntry.h"

namespace {

// The item data role under which column 0 of a row keeps its index into m_table.
constexpr int entryRole = Qt::UserRole;

QPushButton* button(QWidget* parent, const QString& text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Push buttons in a QDialog are auto-default, so Enter would press whichever of these has the
  // focus.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

CAdvancedSwitchingDlg::CAdvancedSwitchingDlg(std::vector<editor::switching_entry> table, QWidget* parent)
    : QDialog(parent),
      m_table(std::move(table)),
      m_list(new QTreeWidget(this)),
      m_defaults(new QLineEdit(this)),
      m_modify(button(this, tr("Modify"), "modify")),
      m_remove(button(this, tr("Remove"), "remove")) {
  setWindowTitle(tr("Advanced Switching"));
  setControlId(this, 212);
  m_list->setObjectName("entries");
  m_list->setRootIsDecorated(false);
  m_list->setAllColumnsShowFocus(true);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHeaderLabels({tr("Bit Rate"), tr("Threshold"), tr("Bandwidth"), tr("Additional Transmit Parameters")});
  const QFontMetrics metrics = m_list->fontMetrics();
  for (int column = 0; column < 3; ++column)
    m_list->setColumnWidth(column, metrics.horizontalAdvance("88888.888Kbps") + 16);
  // Without this policy the list does not emit customContextMenuRequested.
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QWidget::customContextMenuRequested, this, &CAdvancedSwitchingDlg::showContextMenu);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CAdvancedSwitchingDlg::updateButtons);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CAdvancedSwitchingDlg::onModify);

  m_defaults->setObjectName("defaults");
  m_defaults->setReadOnly(true);
  QPushButton* defaults = button(this, tr("..."), "editDefaults");
  QPushButton* insert = button(this, tr("Insert"), "insert");
  connect(defaults, &QPushButton::clicked, this, &CAdvancedSwitchingDlg::onDefaults);
  connect(insert, &QPushButton::clicked, this, &CAdvancedSwitchingDlg::onInsert);
  connect(m_modify, &QPushButton::clicked, this, &CAdvancedSwitchingDlg::onModify);
  connect(m_remove, &QPushButton::clicked, this, &CAdvancedSwitchingDlg::onRemove);

  auto* defaultsRow = new QHBoxLayout;
  defaultsRow->addWidget(new QLabel(tr("Default Parameters:"), this));
  defaultsRow->addWidget(m_defaults, 1);
  defaultsRow->addWidget(defaults);
  auto* side = new QVBoxLayout;
  side->addWidget(insert);
  side->addWidget(m_modify);
  side->addWidget(m_remove);
  side->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(m_list, 1);
  body->addLayout(side);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QDialogButtonBox::Ok);
  buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(defaultsRow);
  layout->addLayout(body, 1);
  layout->addWidget(buttons);
  resize(640, 320);
  // Fills the list for the first time; with nothing selected, Modify and Remove start disabled.
  rebuild(std::nullopt);
}

// The entry to select is passed by value, not by index, because sorting may move it. Sorting has
// to come before the rows are made, since they record indices, and the rest relies on entry 0
// still being the defaults afterwards.
void CAdvancedSwitchingDlg::rebuild(const std::optional<editor::switching_entry>& select) {
  editor::sort_switching_table(m_table);
  m_list->clear();
  QTreeWidgetItem* selected = nullptr;
  // Starts at 1 to leave out the defaults: a table of three entries gives rows with indices 1 and
  // 2, and an empty table or one with only defaults gives none.
  for (std::size_t i = 1; i < m_table.size(); ++i) {
    QStringList texts;
    for (const std::string& text : editor::switching_row_texts(m_table, i)) texts << QString::fromStdString(text);
    auto* item = new QTreeWidgetItem(m_list, texts);
    item->setData(0, entryRole, static_cast<qulonglong>(i));
    if (select && m_table[i] == *select) selected = item;  // the last of equal entries: the one just added
  }
  if (selected != nullptr) m_list->setCurrentItem(selected);
  QString defaults;
  if (!m_table.empty()) {
    // Codes that cannot be put into words show as "invalid" here instead of ending the rebuild
    // with an exception.
    try {
      defaults = QString::fromStdString(editor::switching_parameter_text(m_table.front().codes));
    } catch (const std::exception&) {
      defaults = tr("invalid");
    }
  }
  m_defaults->setText(defaults);
  updateButtons();
}

void CAdvancedSwitchingDlg::updateButtons() {
  const bool selected = selectedEntry() != 0;
  m_modify->setEnabled(selected);
  m_remove->setEnabled(selected);
}

// 0 can stand for "no selection" because the defaults entry never has a row.
std::size_t CAdvancedSwitchingDlg::selectedEntry() const {
  const QList<QTreeWidgetItem*> items = m_list->selectedItems();
  return items.isEmpty() ? 0 : items.constFirst()->data(0, entryRole).toULongLong();
}

void CAdvancedSwitchingDlg::showContextMenu(const QPoint& at) {
  QTreeWidgetItem* onRow = m_list->itemAt(at);
  // Modify and Remove act on the selection, so the row under the pointer has to become the
  // selected one first. Over empty space only Insert is offered.
  if (onRow != nullptr) m_list->setCurrentItem(onRow);
  QMenu menu(this);
  menu.setObjectName("entryMenu");
  menu.addAction(tr("Insert"), this, &CAdvancedSwitchingDlg::onInsert);
  if (onRow != nullptr) {
    menu.addAction(tr("Modify"), this, &CAdvancedSwitchingDlg::onModify);
    menu.addAction(tr("Remove"), this, &CAdvancedSwitchingDlg::onRemove);
  }
  // The position is relative to the list's viewport, not to the dialog, and has to be mapped from
  // there.
  menu.exec(m_list->viewport()->mapToGlobal(at));
}

// Inserting into an empty table leaves two entries, the defaults and the new one, and so one row.
// A selected row implies at least two entries, which makes reading m_table[1] valid.
void CAdvancedSwitchingDlg::onInsert() {
  // With a row selected the new entry starts as a copy of the first row's
  // (the list's first row: the table's second entry).
  const editor::switching_entry start = selectedEntry() != 0 ? m_table[1] : editor::default_switching_entry();
  CModulatorExtraEntry dialog(start, true, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // A table needs its default entry before any threshold.
  if (m_table.empty()) m_table.push_back(editor::default_switching_entry());
  m_table.push_back(dialog.entry());
  rebuild(dialog.entry());
}

void CAdvancedSwitchingDlg::onModify() {
  const std::size_t selected = selectedEntry();
  // A double click or a direct call can get here without the button, so its disabled state is not
  // enough.
  if (selected == 0) return;
  CModulatorExtraEntry dialog(m_table[selected], true, this);
  if (dialog.exec() != QDialog::Accepted) return;
  m_table[selected] = dialog.entry();
  // A changed bit rate can move the entry to another row; the selection follows it there.
  rebuild(dialog.entry());
}

void CAdvancedSwitchingDlg::onRemove() {
  const std::size_t selected = selectedEntry();
  if (selected == 0) return;
  const auto answer =
      CMessageBox::ask(this, QMessageBox::Question, tr("Confirm Remove"),
                       tr("Are you sure you want to remove this table entry?"), QMessageBox::Yes | QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  // The index is at least 1 here, so the defaults entry cannot be removed. The rebuild then leaves
  // no row selected, which disables Modify and Remove until the user picks another.
  m_table.erase(m_table.begin() + static_cast<std::ptrdiff_t>(selected));
  rebuild(std::nullopt);
}

void CAdvancedSwitchingDlg::onDefaults() {
  // Copies the selected entry before the rebuild clears the list, so that its row can be selected
  // again afterwards. A reference into m_table would not do, as sorting moves the entries.
  const std::optional<editor::switching_entry> keep =
      selectedEntry() != 0 ? std::optional(m_table[selectedEntry()]) : std::nullopt;
  const editor::switching_entry start = m_table.empty() ? editor::default_switching_entry() : m_table.front();
  CModulatorExtraEntry dialog(start, false, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // In an empty table the accepted defaults become the first entry, still without any row;
  // otherwise they replace entry 0 and the rows' entries stay as they are.
  if (m_table.empty()) {
    m_table.push_back(dialog.entry());
  } else {
    m_table.front() = dialog.entry();
  }
  rebuild(keep);
}
