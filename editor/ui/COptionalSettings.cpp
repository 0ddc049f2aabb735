/*
 * Turns a service area's options text into buttons and a text field and, on OK, back into options
 * text. The constructor parses the text and showSettings() spreads it over the controls;
 * settings() collects them again, and accept() combines them with m_existing into m_result. m_type
 * holds the type last shown or clicked, and typeChosen() compares each click with it to decide
 * whether the existing text still applies.
 */
#include "editor/ui/COptionalSettings.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/qt/CMessageBox.h"
#include "common/qt/control_id.h"

using editor::acu_type;

COptionalSettings::COptionalSettings(const std::string& options, QWidget* parent)
    : QDialog(parent), m_existing(options), m_types(new QButtonGroup(this)), m_extensions(new QPlainTextEdit(this)) {
  setWindowTitle(tr("ACU Optional Settings"));
  setControlId(this, 210);

  auto* typeBox = new QGroupBox(tr("ACU Type"), this);
  auto* typeLayout = new QVBoxLayout(typeBox);
  // The enum value becomes the button's id in the group, so showSettings() and typeChosen() get
  // from type to button and back with a cast. A new type needs a row here.
  const std::pair<acu_type, const char*> types[] = {
      {acu_type::none, "none"}, {acu_type::vexa, "vexa"}, {acu_type::seatel, "seatel"}, {acu_type::orbit, "orbit"}};
  for (const auto& [type, name] : types) {
    const std::string_view caption = editor::acu_type_text(type);
    QRadioButton* button = radio(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), name);
    m_types->addButton(button, static_cast<int>(type));
    typeLayout->addWidget(button);
  }

  // One pair of buttons per flag, each pair a group of its own.
  const auto pair = [this](const QString& title, QRadioButton* off, QRadioButton* on) {
    auto* box = new QGroupBox(title, this);
    auto* layout = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    group->addButton(off);
    group->addButton(on);
    layout->addWidget(off);
    layout->addWidget(on);
    return box;
  };
  m_13v = radio(tr("13V"), "volts13");
  m_18v = radio(tr("18V"), "volts18");
  m_toneOff = radio(tr("Off"), "toneOff");
  m_toneOn = radio(tr("On"), "toneOn");
  m_xPol = radio(tr("X-Pol"), "xPol");
  m_coPol = radio(tr("Co-Pol"), "coPol");
  auto* lnb = new QGroupBox(tr("Multi-band LNB Options"), this);
  auto* lnbLayout = new QVBoxLayout(lnb);
  lnbLayout->addWidget(pair(tr("LNB Voltage"), m_13v, m_18v));
  lnbLayout->addWidget(pair(tr("Tone"), m_toneOff, m_toneOn));
  lnbLayout->addWidget(pair(tr("Polarization"), m_xPol, m_coPol));

  auto* extensionsBox = new QGroupBox(tr("VEXA Handoff Extensions"), this);
  auto* extensionsLayout = new QVBoxLayout(extensionsBox);
  m_extensions->setObjectName("extensions");
  m_extensions->setLineWrapMode(QPlainTextEdit::NoWrap);
  extensionsLayout->addWidget(m_extensions);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &COptionalSettings::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(typeBox);
  top->addWidget(lnb, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(extensionsBox, 1);
  layout->addWidget(buttons);
  resize(520, 420);

  showSettings(editor::read_optional_settings(options));
  // idClicked reports clicks, not setChecked(), so filling in the settings does not count as a
  // change of type and m_existing survives it.
  connect(m_types, &QButtonGroup::idClicked, this, &COptionalSettings::typeChosen);
}

QRadioButton* COptionalSettings::radio(const QString& text, const char* name) {
  auto* button = new QRadioButton(text, this);
  button->setObjectName(name);
  return button;
}

void COptionalSettings::showSettings(const editor::optional_settings& settings) {
  m_type = settings.type;
  // The type must be one of those given a button in the constructor, because button() returns null
  // for an unknown id. In the pairs below, a clear flag checks the first button, so each pair
  // starts with a choice made.
  m_types->button(static_cast<int>(settings.type))->setChecked(true);
  (settings.flags & editor::lnb_18_volts ? m_18v : m_13v)->setChecked(true);
  (settings.flags & editor::lnb_tone_on ? m_toneOn : m_toneOff)->setChecked(true);
  (settings.flags & editor::lnb_co_polarization ? m_coPol : m_xPol)->setChecked(true);
  m_extensions->setPlainText(QString::fromStdString(settings.extensions));
  showType();
}

// Going from none to vexa keeps the existing text, and so does clicking vexa again. Going from
// vexa to orbit, or from any type to none, clears both the text and the extensions field.
void COptionalSettings::typeChosen(int chosen) {
  const auto type = static_cast<acu_type>(chosen);
  // Another controller's items mean nothing to this one.
  if (type == acu_type::none || (m_type != acu_type::none && type != m_type)) {
    m_existing.clear();
    m_extensions->clear();
  }
  // Updated only after the test above, which needs the previous type, and before showType(), which
  // reads the new one.
  m_type = type;
  showType();
}

// Only the caption changes for orbit: the same button and the same flag stand for 17V there and
// 18V elsewhere.
void COptionalSettings::showType() {
  m_18v->setText(m_type == acu_type::orbit ? tr("17V") : tr("18V"));
  m_extensions->setEnabled(m_type == acu_type::vexa);
}

editor::optional_settings COptionalSettings::settings() const {
  // Only the second button of each pair is asked, since the pair is exclusive. 18V with the tone
  // off and Co-Pol gives lnb_18_volts | lnb_co_polarization; 13V, Off and X-Pol give 0. Extensions
  // are returned for vexa alone, even if the disabled field still holds text.
  unsigned flags = 0;
  if (m_18v->isChecked()) flags |= editor::lnb_18_volts;
  if (m_toneOn->isChecked()) flags |= editor::lnb_tone_on;
  if (m_coPol->isChecked()) flags |= editor::lnb_co_polarization;
  return {m_type, flags, m_type == acu_type::vexa ? m_extensions->toPlainText().toStdString() : std::string()};
}

void COptionalSettings::accept() {
  try {
    // m_result is assigned only when the conversion returns, so a refused setting leaves it as it
    // was and the dialog stays open.
    m_result = editor::optional_settings_result(settings(), m_existing);
  } catch (const std::exception& invalid) {
    CMessageBox::ask(this, QMessageBox::Warning, tr("Invalid Parameter"), QString::fromUtf8(invalid.what()),
                     QMessageBox::Ok);
    return;
  }
  QDialog::accept();
}
