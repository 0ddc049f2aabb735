#pragma once
// Dialog 218 "Modem Config": the modem configuration of one service area
// for each modem model. The list on the left picks the model; its page
// (219 for the MDX30 and MDX50, 217 for the MDX80) shows that model's
// channel configuration, editable while "Enable channel configuration for
// this modem type" is ticked. OK checks every enabled model and replaces
// the service area's modem configurations with one per enabled model.

#include <QDialog>
#include <QWidget>
#include <cstdint>

#include "editor/forms/modem_config_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;

namespace editor {
class tarv_document;
}

// A page: the fields of one kind of modem.
class CModemConfigPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  // Fills the drop-down lists with the model's tables and shows its values.
  virtual void showConfig(int model, const editor::modem_channel_config& config) = 0;
  // The fields into the configuration (enabled state aside).
  virtual void readConfig(editor::modem_channel_config& config) const = 0;

 protected:
  QLineEdit* field(const char* name);
  QComboBox* choices(const char* name);
};

// Page 219: the MDX30 and MDX50.
class CModemConfigDlg30 : public CModemConfigPage {
  Q_OBJECT

 public:
  explicit CModemConfigDlg30(QWidget* parent = nullptr);
  void showConfig(int model, const editor::modem_channel_config& config) override;
  void readConfig(editor::modem_channel_config& config) const override;

 private:
  QLineEdit *m_groupId, *m_stdmaMulticast, *m_networkId, *m_managementMulticast;
  QLineEdit *m_txFrequency, *m_txDataRate, *m_rxFrequency, *m_rxDataRate;
  QComboBox *m_txCodeRate, *m_txModulation, *m_rxCodeRate, *m_rxModulation;
};

// Page 217: the MDX80.
class CModemConfigDlg80 : public CModemConfigPage {
  Q_OBJECT

 public:
  explicit CModemConfigDlg80(QWidget* parent = nullptr);
  void showConfig(int model, const editor::modem_channel_config& config) override;
  void readConfig(editor::modem_channel_config& config) const override;

 private:
  QLineEdit *m_groupId, *m_tapMulticast, *m_txLo, *m_rxLo, *m_networkId, *m_managementMulticast;
  QLineEdit *m_rxFrequency0, *m_rxFrequency1, *m_rxSymbolRate0, *m_rxSymbolRate1, *m_goldCode;
  QComboBox *m_maxModcod, *m_esnoMargin;
};

class CModemConfigDlgBase : public QDialog {
  Q_OBJECT

 public:
  // Reads the service area's stored configurations; a content that does not
  // parse fails here with its text, before anything shows.
  CModemConfigDlgBase(editor::tarv_document& document, std::int64_t id, QWidget* parent = nullptr);

  // The configurations as the dialog holds them (the page on screen is
  // stored when the model changes and on OK).
  const editor::modem_configs& configs() const { return m_configs; }
  int currentModel() const { return m_model; }
  void selectModel(int model);
  CModemConfigPage* currentPage() const;
  QCheckBox* enableBox() const { return m_enable; }

  void accept() override;

 private:
  void storePage();
  void showModel(int model);

  editor::tarv_document& m_document;
  std::int64_t m_id;
  editor::modem_configs m_configs;
  int m_model = 0;
  QTreeWidget* m_types;
  QLabel* m_caption;
  QCheckBox* m_enable;
  QStackedWidget* m_pages;
  CModemConfigDlg30* m_page30;
  CModemConfigDlg80* m_page80;
};
