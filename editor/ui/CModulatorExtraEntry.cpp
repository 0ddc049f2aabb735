/*
 * Edits a copy of one switching table entry. The constructor turns the entry's numbers into text
 * and list selections, and OK writes them back into the same copy, which the caller fetches
 * through entry(); Cancel leaves the copy as it came in. A position in a drop-down list is the
 * stored code itself, so the order of the text tables is part of the data format.
 */
#include "editor/ui/CModulatorExtraEntry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/qt/control_id.h"

namespace {

QComboBox* choices(QWidget* parent, const char* name, std::span<const std::string_view> texts, std::uint8_t value) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  for (const std::string_view text : texts)
    combo->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // With four texts, value 2 selects the third, while value 7 is past the end and selects nothing.
  // The resulting index of -1 is what selected() later recognises as "keep the old value".
  combo->setCurrentIndex(value < texts.size() ? value : -1);
  return combo;
}

// The selection as the entry's value; a value outside the table stays
// while nothing else is chosen.
std::uint8_t selected(const QComboBox* combo, std::uint8_t before) {
  return combo->currentIndex() < 0 ? before : static_cast<std::uint8_t>(combo->currentIndex());
}

}  // namespace

CModulatorExtraEntry::CModulatorExtraEntry(const editor::switching_entry& entry, bool bitRateEditable, QWidget* parent)
    : QDialog(parent),
      m_entry(entry),
      m_bitRate(new QLineEdit(QString::fromStdString(editor::kbps_text(entry.bit_rate)), this)),
      m_modulation(
          choices(this, "modulation", editor::switching_modulation_texts(), entry.codes[editor::parameter_modulation])),
      m_fecRate(choices(this, "fecRate", editor::switching_fec_rate_texts(), entry.codes[editor::parameter_fec_rate])),
      m_fecType(choices(this, "fecType", editor::switching_fec_type_texts(), entry.codes[editor::parameter_fec_type])) {
  setWindowTitle(tr("Table Entry"));
  setControlId(this, 213);
  m_bitRate->setObjectName("bitRate");
  // The enabled state doubles as the record of whether the rate may change; accept() asks the
  // field for it.
  m_bitRate->setEnabled(bitRateEditable);
  auto* fields = new QFormLayout;
  fields->addRow(tr("Bit Rate (Kbps)"), m_bitRate);
  fields->addRow(tr("Modulation"), m_modulation);
  fields->addRow(tr("FEC  Rate"), m_fecRate);
  fields->addRow(tr("FEC Type"), m_fecType);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CModulatorExtraEntry::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
}

void CModulatorExtraEntry::accept() {
  // A fixed rate is skipped, so its stored number does not pass through text and back.
  if (m_bitRate->isEnabled()) m_entry.bit_rate = editor::read_kbps(m_bitRate->text().toStdString());
  // Set on each OK, whatever code the entry arrived with.
  m_entry.codes[editor::parameter_code] = editor::switching_code;
  m_entry.codes[editor::parameter_modulation] = selected(m_modulation, m_entry.codes[editor::parameter_modulation]);
  m_entry.codes[editor::parameter_fec_rate] = selected(m_fecRate, m_entry.codes[editor::parameter_fec_rate]);
  m_entry.codes[editor::parameter_fec_type] = selected(m_fecType, m_entry.codes[editor::parameter_fec_type]);
  QDialog::accept();
}
