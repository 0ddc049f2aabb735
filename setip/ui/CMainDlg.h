#pragma once
// TarvSetIp's main dialog: the units found on the LAN ("Mac", "IP",
// "Version"), and Scan, Set IP, About and Exit. Replies arrive on the
// receiver's thread and are posted to this dialog's thread.

#include <QDialog>
#include <memory>

#include "setip/core/datagrams.h"
#include "setip/core/unit_list.h"

class QTableWidget;

namespace setip {
class lan_tool;
}

class CMainDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CMainDlg(QWidget* parent = nullptr);
  ~CMainDlg() override;

 private:
  void createList();
  void createButtons();

  void onScan();
  void onSetIp();
  void onAbout();
  void addReply(const setip::unit_reply& reply);

  QTableWidget* m_list = nullptr;
  setip::unit_list m_units;
  std::unique_ptr<setip::lan_tool> m_lan;
};
