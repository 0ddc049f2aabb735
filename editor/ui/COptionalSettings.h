#pragma once
// Dialog 210 "ACU Optional Settings": the antenna controller type, the
// multi-band LNB options and the VEXA handoff extensions of a service area,
// made into its options text. It starts from the current text; the caller
// stores result() after OK.

#include <QDialog>
#include <string>

#include "editor/forms/optional_settings_form.h"

class QButtonGroup;
class QPlainTextEdit;
class QRadioButton;

class COptionalSettings : public QDialog {
  Q_OBJECT

 public:
  explicit COptionalSettings(const std::string& options, QWidget* parent = nullptr);

  // The options text OK made.
  const std::string& result() const { return m_result; }
  // What the buttons and the field hold now.
  editor::optional_settings settings() const;

  void accept() override;

 private:
  void typeChosen(int type);
  void showSettings(const editor::optional_settings& settings);
  void showType();
  QRadioButton* radio(const QString& text, const char* name);

  editor::acu_type m_type = editor::acu_type::none;
  // The text the dialog started from, less what a change of type discarded.
  std::string m_existing;
  std::string m_result;
  QButtonGroup* m_types;
  QRadioButton *m_13v, *m_18v, *m_toneOff, *m_toneOn, *m_xPol, *m_coPol;
  QPlainTextEdit* m_extensions;
};
