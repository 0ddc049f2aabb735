#pragma once
// Dialog 213 "Table Entry": one entry of a switching table, its bit rate
// and its modulation, FEC rate and FEC type. The default entry's bit rate
// is not edited.

#include <QDialog>

#include "editor/forms/switching_table.h"

class QComboBox;
class QLineEdit;

class CModulatorExtraEntry : public QDialog {
  Q_OBJECT

 public:
  CModulatorExtraEntry(const editor::switching_entry& entry, bool bitRateEditable, QWidget* parent = nullptr);

  // What OK wrote: the bit rate, the code 0xCA and the three selections.
  const editor::switching_entry& entry() const { return m_entry; }

  void accept() override;

 private:
  editor::switching_entry m_entry;
  QLineEdit* m_bitRate;
  QComboBox* m_modulation;
  QComboBox* m_fecRate;
  QComboBox* m_fecType;
};
