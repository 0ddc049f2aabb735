#pragma once
// Dialog 203 "Properties": the unit's address and how transfers reach it.
// It shows a form and hands it back; the caller writes the document.

#include <QDialog>

#include "editor/ui/properties_form.h"

class QCheckBox;
class QLineEdit;

class CPropertiesDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CPropertiesDlg(const editor::properties_form& form, QWidget* parent = nullptr);

  // What the operator entered; valid after OK.
  editor::properties_form form() const;

  void accept() override;

 private:
  QLineEdit* m_address;
  QCheckBox* m_tos;
  QCheckBox* m_wan;
  QLineEdit* m_rate;
};
