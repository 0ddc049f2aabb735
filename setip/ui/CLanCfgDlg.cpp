#include "setip/ui/CLanCfgDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/qt/CMessageBox.h"
#include "common/qt/control_id.h"
#include "setip/core/text.h"

namespace {

const QString settingsTitle = QStringLiteral("TARV LAN Settings");

}  // namespace

CLanCfgDlg::CLanCfgDlg(const net::ethernet& hardware, net::ipv4 address, Sender send, QWidget* parent)
    : QDialog(parent), m_send(std::move(send)) {
  setWindowTitle(tr("LAN Configuration: ") + QString::fromStdString(setip::hardware_text(hardware)));
  setControlId(this, 201);

  auto* form = new QFormLayout;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  m_unitIp = addField(tr("Unit IP"), "unitIp", 1002);
  m_subnet = addField(tr("Subnet"), "subnet", 1003);
  m_gateway = addField(tr("Gateway"), "gateway", 1004);
  // The label given to addField comes back as the accessible name, so each row's text is stated
  // once.
  for (QLineEdit* field : {m_unitIp, m_subnet, m_gateway}) form->addRow(field->accessibleName(), field);
  m_unitIp->setText(QString::fromStdString(address.to_string()));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CLanCfgDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLanCfgDlg::reject);
  layout->addWidget(buttons);
}

QLineEdit* CLanCfgDlg::addField(const QString& label, const QString& objectName, int controlId) {
  auto* field = new QLineEdit(this);
  field->setObjectName(objectName);
  field->setAccessibleName(label);
  setControlId(field, controlId);
  // An address control: digits and dots only.
  static const QRegularExpression addressCharacters(QStringLiteral("[0-9.]{0,15}"));
  field->setValidator(new QRegularExpressionValidator(addressCharacters, field));
  return field;
}

std::optional<net::ipv4> CLanCfgDlg::readField(QLineEdit* field, const QString& label, bool emptyIsZero) {
  const QString text = field->text();
  if (text.isEmpty() && emptyIsZero) return net::ipv4::any();
  const auto address = net::ipv4::parse(text.toStdString());
  if (address && (emptyIsZero || !address->is_any())) return address;
  // A unit given 0.0.0.0 could no longer be reached.
  const QString problem = address ? tr("%1: 0.0.0.0 cannot be a unit's address.")
                                  : tr("%1: enter four numbers from 0 to 255 separated by \".\".");
  CMessageBox::ask(this, QMessageBox::Warning, settingsTitle, problem.arg(label), QMessageBox::Ok);
  field->setFocus();
  return std::nullopt;
}

// Each early return skips QDialog::accept, so the dialog stays open with what the user typed.
void CLanCfgDlg::accept() {
  const auto address = readField(m_unitIp, tr("Unit IP"), false);
  if (!address) return;
  const auto mask = readField(m_subnet, tr("Subnet"), true);
  if (!mask) return;
  const auto gateway = readField(m_gateway, tr("Gateway"), true);
  if (!gateway) return;

  const auto answer = CMessageBox::ask(this, QMessageBox::Warning, settingsTitle,
                                       tr("Changing the network settings may interrupt communications with TARV "
                                          "unit. Do you wish to proceed?"),
                                       QMessageBox::Yes | QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  // Stored as well as sent, because the caller reads the same values through settings() after exec
  // returns.
  m_settings = {*address, *mask, *gateway};
  m_send(m_settings);
  QDialog::accept();
}
