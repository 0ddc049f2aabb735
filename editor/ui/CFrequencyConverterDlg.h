#pragma once
// Dialog 207 "Frequency Converter Profile": the up and down converter of a
// service area (IF and RF references, bandwidth, inversion, the centre that
// follows from them) and the TDM reference power. The converter type is
// read from the up converter's IF reference; choosing one sets both IF
// references. It edits a copy; the caller takes profile() after OK.

#include <QDialog>

#include "editor/document/converter_profile.h"
#include "editor/forms/converter_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class CFrequencyConverterDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CFrequencyConverterDlg(const editor::converter_profile& profile, QWidget* parent = nullptr);

  const editor::converter_profile& profile() const { return m_profile; }

  void accept() override;

 private:
  struct Block {
    editor::converter_side* side = nullptr;
    QGroupBox* box = nullptr;
    QCheckBox* enabled = nullptr;
    QLineEdit* ifReference = nullptr;
    QLineEdit* rfReference = nullptr;
    QLineEdit* bandwidth = nullptr;
    QLabel* centreLabel = nullptr;
    QLineEdit* centre = nullptr;
    QCheckBox* inversion = nullptr;
  };

  QGroupBox* makeBlock(Block& block, const QString& title, const char* name);
  void showBlock(const Block& block);
  void typeChosen(int index);
  void centreEdited(Block& block);
  void inversionToggled(Block& block, bool on);
  void updateBlock(const Block& block);
  editor::converter_type chosenType() const;

  editor::converter_profile m_profile;
  QComboBox* m_type;
  Block m_up;
  Block m_down;
  QCheckBox* m_tdmEnabled;
  QLineEdit* m_tdmPower;
};
