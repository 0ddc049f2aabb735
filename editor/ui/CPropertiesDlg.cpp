/*
 * Shows a properties form as an address, two check boxes and a rate, and builds a new form from
 * them on request. Validators limit the characters while typing, but the address as a whole is
 * checked only in accept(), which keeps the dialog open when unit_address() throws.
 */
#include "editor/ui/CPropertiesDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/qt/CMessageBox.h"
#include "common/qt/control_id.h"

CPropertiesDlg::CPropertiesDlg(const editor::properties_form& form, QWidget* parent)
    : QDialog(parent),
      m_address(new QLineEdit(QString::fromStdString(form.address), this)),
      m_tos(new QCheckBox(tr("Enable TOS Tagging"), this)),
      m_wan(new QCheckBox(tr("WAN Transfer Protocol"), this)),
      m_rate(new QLineEdit(QString::fromStdString(form.wan_rate), this)) {
  setWindowTitle(tr("Properties"));
  setControlId(this, 203);
  setControlId(m_address, 1006);
  setControlId(m_tos, 1047);
  setControlId(m_wan, 1046);
  setControlId(m_rate, 1031);
  m_address->setObjectName("address");
  m_tos->setObjectName("tosEnable");
  m_wan->setObjectName("wanEnable");
  m_rate->setObjectName("wanRate");

  // As the address control and the number field: dots and digits, digits.
  static const QRegularExpression addressCharacters(QStringLiteral("[0-9.]{0,15}"));
  // Nine digits allow at most 999999999, which fits a signed 32-bit integer. An empty field
  // matches too.
  static const QRegularExpression rateCharacters(QStringLiteral("[0-9]{0,9}"));
  // The pattern limits only characters and length, 15 being the length of 255.255.255.255. Text
  // such as "1..2" gets through here and is left to the check on OK.
  m_address->setValidator(new QRegularExpressionValidator(addressCharacters, m_address));
  m_rate->setValidator(new QRegularExpressionValidator(rateCharacters, m_rate));
  m_tos->setChecked(form.tos_enable);
  m_wan->setChecked(form.wan_enable);
  // toggled fires only on a change, so the starting state has to be set by hand.
  m_rate->setEnabled(form.wan_enable);
  connect(m_wan, &QCheckBox::toggled, m_rate, &QLineEdit::setEnabled);

  auto* fields = new QFormLayout;
  fields->addRow(tr("TARV Unit IP Address"), m_address);
  fields->addRow(m_tos);
  fields->addRow(m_wan);
  fields->addRow(tr("WAN Rate (Kbps):"), m_rate);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPropertiesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPropertiesDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
}

// The rate is returned even when the WAN box is clear: disabling the field keeps its text, and
// ticking the box again brings it back into use.
editor::properties_form CPropertiesDlg::form() const {
  return {m_address->text().toStdString(), m_tos->isChecked(), m_wan->isChecked(), m_rate->text().toStdString()};
}

void CPropertiesDlg::accept() {
  try {
    // Called only for its exception. The result is dropped, because form() hands on the address as
    // text.
    editor::unit_address(m_address->text().toStdString());
  } catch (const std::runtime_error& wrong) {
    // The dialog stays open for a correction.
    CMessageBox::ask(this, QMessageBox::Warning, windowTitle(), QString::fromUtf8(wrong.what()), QMessageBox::Ok);
    m_address->setFocus();
    return;
  }
  QDialog::accept();
}
