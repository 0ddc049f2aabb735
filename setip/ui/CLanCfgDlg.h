#pragma once
// The LAN configuration dialog of one unit: its new address, mask and
// gateway. OK asks for confirmation, then sends the set-address message and
// closes; Cancel closes without sending.

#include <QDialog>
#include <functional>
#include <optional>

#include "setip/core/datagrams.h"

class QLineEdit;

class CLanCfgDlg : public QDialog {
  Q_OBJECT

 public:
  using Sender = std::function<void(const setip::address_settings&)>;

  CLanCfgDlg(const net::ethernet& hardware, net::ipv4 address, Sender send, QWidget* parent = nullptr);

  // The values sent when the dialog ended with OK.
  const setip::address_settings& settings() const { return m_settings; }

  void accept() override;

 private:
  QLineEdit* addField(const QString& label, const QString& objectName, int controlId);
  // The field's address; an empty field is 0.0.0.0 where allowed. Shows what
  // is wrong and returns nothing when the text is not an address.
  std::optional<net::ipv4> readField(QLineEdit* field, const QString& label, bool emptyIsZero);

  Sender m_send;
  setip::address_settings m_settings;
  QLineEdit* m_unitIp = nullptr;
  QLineEdit* m_subnet = nullptr;
  QLineEdit* m_gateway = nullptr;
};
