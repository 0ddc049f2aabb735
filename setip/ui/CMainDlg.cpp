#include "setip/ui/CMainDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/qt/control_id.h"
#include "setip/core/lan_tool.h"
#include "setip/core/text.h"
#include "setip/ui/CAboutDlg.h"
#include "setip/ui/CLanCfgDlg.h"

namespace {

enum Column { MacColumn, IpColumn, VersionColumn };

QTableWidgetItem* cell(const std::string& text) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("TarvSetIp"));
  setControlId(this, 129);
  createList();
  createButtons();

  m_lan = std::make_unique<setip::lan_tool>(
      [this](const setip::unit_reply& reply) {
        QMetaObject::invokeMethod(
            this, [this, reply] { addReply(reply); }, Qt::QueuedConnection);
      },
      setip::write_to_standard_error);
}

// The receiver stops before the widgets go, so no reply is posted to a
// dialog being destroyed.
CMainDlg::~CMainDlg() { m_lan.reset(); }

void CMainDlg::createList() {
  m_list = new QTableWidget(0, 3, this);
  m_list->setObjectName("unitList");
  setControlId(m_list, 1001);
  m_list->setHorizontalHeaderLabels({tr("Mac"), tr("IP"), tr("Version")});
  // The classic widths, widened where this font would not show a whole
  // hardware address or address in them.
  const auto fitting = [this](int width, const char* widest) {
    // The text's width plus 12 pixels of margin, but never below the given width: a text 120
    // pixels wide turns 110 into 132.
    return std::max(width, m_list->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 12);
  };
  m_list->setColumnWidth(MacColumn, fitting(110, "DD:DD:DD:DD:DD:DD"));
  m_list->setColumnWidth(IpColumn, fitting(100, "255.255.255.255"));
  m_list->setColumnWidth(VersionColumn, 90);
  m_list->setWordWrap(false);
  int columns = 0;
  for (int column = MacColumn; column <= VersionColumn; ++column) columns += m_list->columnWidth(column);
  // Leaves room for the columns, both frame edges and a vertical scroll bar, which would otherwise
  // cover part of the last column once the list grows.
  m_list->setMinimumWidth(columns + 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width());
  m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_list->verticalHeader()->hide();
  m_list->setShowGrid(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // onSetIp takes no arguments, so Qt drops the signal's row and column, and the selected row
  // decides which unit is configured.
  connect(m_list, &QTableWidget::cellDoubleClicked, this, &CMainDlg::onSetIp);
}

void CMainDlg::createButtons() {
  struct Button {
    const char* name;
    QString text;
    int controlId;
    // accept is inherited from QDialog; its member pointer converts to this type, so it fits the
    // same table as the dialog's own actions.
    void (CMainDlg::*action)();
  };
  const Button buttons[] = {
      {"scanButton", tr("Scan"), 7, &CMainDlg::onScan},
      {"setIpButton", tr("Set IP"), 9, &CMainDlg::onSetIp},
      {"aboutButton", tr("&About..."), 57664, &CMainDlg::onAbout},
      {"exitButton", tr("Exit"), 1, &CMainDlg::accept},
  };
  auto* row = new QHBoxLayout;
  for (const Button& b : buttons) {
    auto* button = new QPushButton(b.text, this);
    button->setObjectName(b.name);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    button->setAutoDefault(false);
    setControlId(button, b.controlId);
    connect(button, &QPushButton::clicked, this, b.action);
    row->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(row);
}

void CMainDlg::onScan() { m_lan->scan(); }

void CMainDlg::onSetIp() {
  const QList<QModelIndex> selected = m_list->selectionModel()->selectedRows();
  // Nothing is selected before the first click or while the list is empty.
  if (selected.isEmpty()) return;
  // A copy: replies that arrive while the dialog is open may grow the list.
  const setip::unit_reply unit = m_units.entries().at(static_cast<std::size_t>(selected.front().row()));
  CLanCfgDlg dialog(
      unit.hardware, unit.address,
      [this, &unit](const setip::address_settings& settings) { m_lan->set_address(unit.hardware, settings); }, this);
  // On acceptance the dialog has already sent the settings once through the callback above. That
  // callback refers to unit, which outlives the dialog because it is declared first.
  if (dialog.exec() != QDialog::Accepted) return;
  // Once more, against the loss of one datagram.
  m_lan->set_address(unit.hardware, dialog.settings());
}

void CMainDlg::onAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CMainDlg::addReply(const setip::unit_reply& reply) {
  const auto change = m_units.update(reply);
  const int row = static_cast<int>(change.row);
  // A new unit's row equals the current row count, so insertRow appends: the third unit gets row
  // 2. The hardware cell is written only here, since it is the key and stays the same on updates.
  if (change.added) {
    m_list->insertRow(row);
    m_list->setItem(row, MacColumn, cell(setip::hardware_text(reply.hardware)));
  }
  // The table owns its items and deletes the one being replaced.
  m_list->setItem(row, IpColumn, cell(reply.address.to_string()));
  m_list->setItem(row, VersionColumn, cell(reply.version));
}
