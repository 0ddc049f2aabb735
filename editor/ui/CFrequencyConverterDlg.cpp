#include "editor/ui/CFrequencyConverterDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/qt/control_id.h"

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString frequency(std::int64_t hz) { return text(editor::converter_frequency_text(hz)); }
std::int64_t typedFrequency(const QLineEdit* field) {
  return editor::read_converter_frequency(field->text().toStdString());
}

QLineEdit* namedField(QWidget* parent, const QString& name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  return field;
}

}  // namespace

CFrequencyConverterDlg::CFrequencyConverterDlg(const editor::converter_profile& profile, QWidget* parent)
    : QDialog(parent),
      m_profile(profile),
      m_type(new QComboBox(this)),
      m_tdmEnabled(new QCheckBox(tr("TDM Reference Power (dBm)"), this)),
      m_tdmPower(new QLineEdit(this)) {
  setWindowTitle(tr("Frequency Converter Profile"));
  setControlId(this, 207);
  m_up.side = &m_profile.up;
  m_down.side = &m_profile.down;
  m_type->setObjectName("converterType");
  for (const editor::converter_type type : editor::converter_types)
    m_type->addItem(text(editor::converter_type_text(type)));
  m_tdmEnabled->setObjectName("tdmEnabled");
  m_tdmPower->setObjectName("tdmPower");

  auto* typeRow = new QFormLayout;
  typeRow->addRow(tr("Converter Type"), m_type);
  auto* blocks = new QHBoxLayout;
  blocks->addWidget(makeBlock(m_up, tr("Up Converter"), "up"));
  blocks->addWidget(makeBlock(m_down, tr("Down Converter"), "down"));
  auto* tdm = new QHBoxLayout;
  tdm->addWidget(m_tdmEnabled);
  tdm->addWidget(m_tdmPower);
  tdm->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CFrequencyConverterDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(typeRow);
  layout->addLayout(blocks);
  layout->addLayout(tdm);
  layout->addWidget(buttons);

  m_type->setCurrentIndex(static_cast<int>(editor::converter_type_of(m_profile.up.if_reference)));
  showBlock(m_up);
  showBlock(m_down);
  m_tdmEnabled->setChecked(m_profile.tdm_reference_power_enabled != 0);
  m_tdmPower->setText(text(editor::tdm_power_text(m_profile.tdm_reference_power)));
  m_tdmPower->setEnabled(m_tdmEnabled->isChecked());
  connect(m_tdmEnabled, &QCheckBox::toggled, m_tdmPower, &QWidget::setEnabled);
  connect(m_type, &QComboBox::activated, this, &CFrequencyConverterDlg::typeChosen);
}

QGroupBox* CFrequencyConverterDlg::makeBlock(Block& block, const QString& title, const char* name) {
  const QString prefix = QString::fromLatin1(name);
  block.box = new QGroupBox(title, this);
  block.box->setObjectName(prefix + "Converter");
  block.enabled = new QCheckBox(tr("Enabled"), block.box);
  block.enabled->setObjectName(prefix + "Enabled");
  block.ifReference = namedField(block.box, prefix + "IfReference");
  block.rfReference = namedField(block.box, prefix + "RfReference");
  block.bandwidth = namedField(block.box, prefix + "Bandwidth");
  block.centre = namedField(block.box, prefix + "Centre");
  block.centreLabel = new QLabel(block.box);
  block.centreLabel->setObjectName(prefix + "CentreLabel");
  block.inversion = new QCheckBox(tr("Inversion"), block.box);
  block.inversion->setObjectName(prefix + "Inversion");
  auto* form = new QFormLayout(block.box);
  form->addRow(block.enabled);
  form->addRow(tr("IF Reference"), block.ifReference);
  form->addRow(tr("RF Reference"), block.rfReference);
  form->addRow(tr("Bandwidth"), block.bandwidth);
  form->addRow(block.centreLabel, block.centre);
  form->addRow(block.inversion);

  // The lambdas keep a reference to the block, so makeBlock() must be given a member such as m_up,
  // never a local.
  connect(block.enabled, &QCheckBox::toggled, this, [this, &block] { updateBlock(block); });
  // textEdited, unlike textChanged, stays silent on setText(). Otherwise each centre written by
  // showBlock() or typeChosen() would recompute the RF reference it was just derived from.
  connect(block.centre, &QLineEdit::textEdited, this, [this, &block] { centreEdited(block); });
  connect(block.inversion, &QCheckBox::toggled, this, [this, &block](bool on) { inversionToggled(block, on); });
  return block.box;
}

editor::converter_type CFrequencyConverterDlg::chosenType() const {
  // currentIndex() is -1 when nothing is selected; the clamp turns that into the first type
  // instead of a huge unsigned index.
  return editor::converter_types.at(static_cast<std::size_t>(std::max(m_type->currentIndex(), 0)));
}

void CFrequencyConverterDlg::showBlock(const Block& block) {
  const editor::converter_side& side = *block.side;
  // Without the blocker, setting a checked inversion would run inversionToggled(), which for the L
  // band type recomputes the RF reference from the centre text and so could alter a profile that
  // was merely being shown.
  const QSignalBlocker quiet(block.inversion);
  block.enabled->setChecked(side.enabled != 0);
  block.ifReference->setText(frequency(side.if_reference));
  block.rfReference->setText(frequency(side.rf_reference));
  block.bandwidth->setText(frequency(side.bandwidth));
  block.centre->setText(frequency(editor::centre_of(side)));
  block.inversion->setChecked((side.flags & editor::inversion_flag) != 0);
  // Called explicitly because setChecked() emits toggled only on a change: a side that is disabled
  // from the start would otherwise keep its fields enabled.
  updateBlock(block);
}

// The block's controls while it is enabled; the references follow from the
// type and the centre unless the type is custom.
void CFrequencyConverterDlg::updateBlock(const Block& block) {
  const bool on = block.enabled->isChecked();
  const editor::converter_type type = chosenType();
  const bool custom = type == editor::converter_type::custom;
  block.ifReference->setEnabled(on && custom);
  block.rfReference->setEnabled(on && custom);
  block.bandwidth->setEnabled(on);
  block.inversion->setEnabled(on);
  block.centre->setEnabled(on);
  block.centreLabel->setEnabled(on);
  block.centreLabel->setText(text(editor::centre_label(type)));
  // A custom type takes both references directly, so the centre is hidden; for the other types the
  // centre is the editable value and the references are read-only results.
  block.centre->setVisible(!custom);
  block.centreLabel->setVisible(!custom);
}

// Keeps the RF reference, replaces the IF reference with that of the new type and lets the centre
// follow from the two. Choosing custom changes no value and merely unlocks the reference fields.
void CFrequencyConverterDlg::typeChosen(int index) {
  const editor::converter_type type = editor::converter_types.at(static_cast<std::size_t>(index));
  if (type != editor::converter_type::custom) {
    for (Block* block : {&m_up, &m_down}) {
      // Read from the field first, since under the custom type the user may have typed a reference
      // that the side does not hold yet.
      block->side->rf_reference = typedFrequency(block->rfReference);
      block->side->if_reference = editor::if_reference_of(type);
      block->ifReference->setText(frequency(block->side->if_reference));
      block->centre->setText(frequency(editor::centre_of(*block->side)));
    }
  }
  updateBlock(m_up);
  updateBlock(m_down);
}

// The reverse of typeChosen(): the typed centre is fixed and the RF reference is derived. The IF
// reference is stored first because rf_reference_for() works from the side.
void CFrequencyConverterDlg::centreEdited(Block& block) {
  block.side->if_reference = typedFrequency(block.ifReference);
  block.side->rf_reference = editor::rf_reference_for(*block.side, typedFrequency(block.centre));
  block.rfReference->setText(frequency(block.side->rf_reference));
}

void CFrequencyConverterDlg::inversionToggled(Block& block, bool on) {
  // Changes the inversion bit alone and keeps the other flags. It is stored at once, which is why
  // accept() does not read this checkbox.
  block.side->flags = on ? block.side->flags | editor::inversion_flag : block.side->flags & ~editor::inversion_flag;
  // For L band the RF reference is computed anew from the unchanged centre text; for the other
  // types the references stay as they are.
  if (chosenType() == editor::converter_type::l_band) centreEdited(block);
}

void CFrequencyConverterDlg::accept() {
  // Values are stored even for a disabled side, so switching it off does not lose its references.
  // The centre is not read, as its effect is already in the RF field.
  for (Block* block : {&m_up, &m_down}) {
    block->side->if_reference = typedFrequency(block->ifReference);
    block->side->rf_reference = typedFrequency(block->rfReference);
    block->side->bandwidth = static_cast<std::uint32_t>(typedFrequency(block->bandwidth));
    block->side->enabled = block->enabled->isChecked() ? 1 : 0;
  }
  m_profile.tdm_reference_power = editor::read_tdm_power(m_tdmPower->text().toStdString());
  m_profile.tdm_reference_power_enabled = m_tdmEnabled->isChecked() ? 1 : 0;
  QDialog::accept();
}
