#pragma once
// Dialog 212 "Advanced Switching": a service bound's switching table. The
// first entry holds the default transmit parameters ("..."); every further
// entry is a row with its bit rate, the threshold at which it takes over,
// the bandwidth it needs and its parameters. The table stays sorted by bit
// rate.

#include <QDialog>
#include <optional>
#include <vector>

#include "editor/forms/switching_table.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CAdvancedSwitchingDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAdvancedSwitchingDlg(std::vector<editor::switching_entry> table, QWidget* parent = nullptr);

  const std::vector<editor::switching_entry>& table() const { return m_table; }
  QTreeWidget* list() const { return m_list; }

  // The commands of the buttons and the list's context menu.
  void onInsert();
  void onModify();
  void onRemove();
  void onDefaults();

 private:
  // Sorts the table and fills the list, selecting the row of that entry.
  void rebuild(const std::optional<editor::switching_entry>& select);
  void updateButtons();
  // The entry of the selected row, or 0 when none is selected.
  std::size_t selectedEntry() const;
  void showContextMenu(const QPoint& at);

  std::vector<editor::switching_entry> m_table;
  QTreeWidget* m_list;
  QLineEdit* m_defaults;
  QPushButton* m_modify;
  QPushButton* m_remove;
};
