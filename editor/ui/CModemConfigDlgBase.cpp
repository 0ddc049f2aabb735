#include "editor/ui/CModemConfigDlgBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/qt/CMessageBox.h"
#include "common/qt/control_id.h"
#include "editor/document/tarv_document.h"

using editor::modem_channel_config;

namespace {

// The model index that gets m_page80; currentPage() gives m_page30 for every other index. It is a
// position in the model list, so reordering the models means changing it too.
constexpr int mdx80 = 2;

QString text(const std::string& s) { return QString::fromStdString(s); }
std::string typed(const QLineEdit* field) { return field->text().toStdString(); }

// Refills a list and selects an entry by its index. An index outside the table selects nothing
// instead of a wrong entry: with four texts, 3 selects the last one, while 4 or -1 leaves the list
// blank with currentIndex() at -1.
void fill(QComboBox* combo, std::span<const std::string_view> texts, int selected) {
  // Pages are filled again at each change of model, so without the clear the new model's texts
  // would be added after the old ones and the indexes would no longer match the table.
  combo->clear();
  for (const std::string_view t : texts) combo->addItem(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
  combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected : -1);
}

// A group of rows: a caption, a field and its unit.
class Rows {
 public:
  // The box is a child of the page and the grid is a child of the box, so both outlive this
  // helper, which the page constructors keep just as a local. m_box has to stay declared before
  // m_grid, because the grid is built on it.
  Rows(QWidget* page, const QString& title) : m_box(new QGroupBox(title, page)), m_grid(new QGridLayout(m_box)) {}

  // Adds a row below the last one and hands the field back in its own type, so a caller can
  // create, place and keep a field in one statement. Placing the field in the grid also makes the
  // box its parent in place of the page.
  template <class Field>
  Field* add(const QString& caption, Field* field, const QString& unit = QString()) {
    // A new QGridLayout already counts one row, so the first field lands in row 1 and the next in
    // row 2.
    const int row = m_grid->rowCount();
    auto* label = new QLabel(caption, m_box);
    label->setBuddy(field);
    m_grid->addWidget(label, row, 0);
    m_grid->addWidget(field, row, 1);
    if (!unit.isEmpty()) m_grid->addWidget(new QLabel(unit, m_box), row, 2);
    return field;
  }
  QGroupBox* box() const { return m_box; }

 private:
  QGroupBox* m_box;
  QGridLayout* m_grid;
};

}  // namespace

// ---- pages ----

QLineEdit* CModemConfigPage::field(const char* name) {
  auto* edit = new QLineEdit(this);
  // The name lets code find the field with findChild(); it is never shown to the user.
  edit->setObjectName(name);
  return edit;
}

QComboBox* CModemConfigPage::choices(const char* name) {
  auto* combo = new QComboBox(this);
  combo->setObjectName(name);
  // The texts change with the model, and Qt's default policy sizes a list just once, when first
  // shown. This one lets the width follow each refill.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return combo;
}

// Builds the empty page. Its lists have no entries until showConfig() fills them from a model's
// tables, so readConfig() before that would give -1 for each selection.
CModemConfigDlg30::CModemConfigDlg30(QWidget* parent) : CModemConfigPage(parent) {
  setControlId(this, 219);
  Rows stdma(this, tr("STDMA"));
  m_groupId = stdma.add(tr("Group Id"), field("groupId"));
  m_stdmaMulticast = stdma.add(tr("Multicast IP"), field("stdmaMulticast"));
  Rows transmit(this, tr("Transmit"));
  m_txFrequency = transmit.add(tr("Frequency"), field("txFrequency"), tr("MHz"));
  m_txDataRate = transmit.add(tr("Data Rate"), field("txDataRate"), tr("Kbps"));
  m_txCodeRate = transmit.add(tr("Code Rate"), choices("txCodeRate"));
  m_txModulation = transmit.add(tr("Modulation"), choices("txModulation"));
  Rows receive(this, tr("Receive"));
  m_rxFrequency = receive.add(tr("Frequency"), field("rxFrequency"), tr("MHz"));
  m_rxDataRate = receive.add(tr("Data Rate"), field("rxDataRate"), tr("Kbps"));
  m_rxCodeRate = receive.add(tr("Code Rate"), choices("rxCodeRate"));
  m_rxModulation = receive.add(tr("Modulation"), choices("rxModulation"));
  Rows management(this, tr("Skellan Management"));
  m_networkId = management.add(tr("Network Id"), field("networkId"));
  m_managementMulticast = management.add(tr("Multicast IP"), field("managementMulticast"));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stdma.box(), 0, 0);
  layout->addWidget(management.box(), 0, 1);
  layout->addWidget(transmit.box(), 1, 0);
  layout->addWidget(receive.box(), 1, 1);
  // Row 2 is empty and takes all the spare height, which keeps the four groups together at the top
  // of the page.
  layout->setRowStretch(2, 1);
}

// The model matters just for the code rate and modulation tables; the other values are shown in
// the same way for each model of this page. The frequency and rate texts are in the units beside
// the fields, and readConfig() converts them back with the matching read functions.
void CModemConfigDlg30::showConfig(int model, const modem_channel_config& c) {
  m_groupId->setText(text(editor::integer_text(c.stdma_group_id)));
  m_stdmaMulticast->setText(text(editor::address_text(c.stdma_multicast)));
  m_networkId->setText(text(editor::integer_text(c.network_id)));
  m_managementMulticast->setText(text(editor::address_text(c.management_multicast)));
  m_txFrequency->setText(text(editor::mega_text(c.tx_frequency)));
  m_txDataRate->setText(text(editor::kilo_text(c.tx_data_rate)));
  m_rxFrequency->setText(text(editor::mega_text(c.rx_frequency)));
  m_rxDataRate->setText(text(editor::kilo_text(c.rx_data_rate)));
  fill(m_txCodeRate, editor::code_rate_texts(model), c.tx_code_rate);
  fill(m_txModulation, editor::modulation_texts(model), c.tx_modulation);
  fill(m_rxCodeRate, editor::code_rate_texts(model), c.rx_code_rate);
  fill(m_rxModulation, editor::modulation_texts(model), c.rx_modulation);
}

// The reverse of showConfig(), field by field; a field added to one has to be added to the other,
// or an edit is lost when the model changes. It leaves the enabled flag alone, since that check
// box belongs to the dialog.
void CModemConfigDlg30::readConfig(modem_channel_config& c) const {
  c.stdma_group_id = editor::read_integer(typed(m_groupId));
  c.stdma_multicast = editor::read_address(typed(m_stdmaMulticast));
  c.network_id = editor::read_integer(typed(m_networkId));
  c.management_multicast = editor::read_address(typed(m_managementMulticast));
  c.tx_frequency = editor::read_mega(typed(m_txFrequency));
  c.tx_data_rate = editor::read_kilo(typed(m_txDataRate));
  c.rx_frequency = editor::read_mega(typed(m_rxFrequency));
  c.rx_data_rate = editor::read_kilo(typed(m_rxDataRate));
  // The stored value is the position in the table that fill() used, counted from 0, so the order
  // of a table is part of the data's meaning. With nothing selected it is -1.
  c.tx_code_rate = m_txCodeRate->currentIndex();
  c.tx_modulation = m_txModulation->currentIndex();
  c.rx_code_rate = m_rxCodeRate->currentIndex();
  c.rx_modulation = m_rxModulation->currentIndex();
}

// Some object names, such as "groupId" and "networkId", are the same as on the other page, so a
// search by name must start from the page and not from the dialog.
CModemConfigDlg80::CModemConfigDlg80(QWidget* parent) : CModemConfigPage(parent) {
  setControlId(this, 217);
  Rows entry(this, tr("Entry Channel"));
  m_groupId = entry.add(tr("Group Id"), field("groupId"));
  m_tapMulticast = entry.add(tr("TAP Multicast IP"), field("tapMulticast"));
  m_txLo = entry.add(tr("Tx LO"), field("txLo"), tr("MHz"));
  m_rxLo = entry.add(tr("Rx LO"), field("rxLo"), tr("MHz"));
  // Shown for information: readConfig() does not take this field's text.
  m_rxLo->setReadOnly(true);
  Rows channel(this, tr("Rx Channel"));
  m_rxFrequency0 = channel.add(tr("Frequency"), field("rxFrequency0"), tr("MHz"));
  m_rxFrequency1 = channel.add(tr("Frequency2"), field("rxFrequency1"), tr("MHz"));
  m_rxSymbolRate0 = channel.add(tr("Symbol Rate"), field("rxSymbolRate0"), tr("Ksps"));
  m_rxSymbolRate1 = channel.add(tr("Symbol Rate2"), field("rxSymbolRate1"), tr("Ksps"));
  m_goldCode = channel.add(tr("Gold Code"), field("goldCode"));
  Rows acm(this, tr("Rx ACM"));
  m_maxModcod = acm.add(tr("Max Modcod"), choices("maxModcod"));
  m_esnoMargin = acm.add(tr("EsNo Margin"), choices("esnoMargin"));
  Rows management(this, tr("Skellan Management"));
  m_networkId = management.add(tr("Network Id"), field("networkId"));
  m_managementMulticast = management.add(tr("Multicast IP"), field("managementMulticast"));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(entry.box(), 0, 0);
  layout->addWidget(management.box(), 0, 1);
  layout->addWidget(channel.box(), 1, 0);
  layout->addWidget(acm.box(), 1, 1);
  layout->setRowStretch(2, 1);
}

// The model is not needed, as the two tables of this page do not depend on it.
void CModemConfigDlg80::showConfig(int, const modem_channel_config& c) {
  m_groupId->setText(text(editor::integer_text(c.stdma_group_id)));
  // The TAP address is kept in the same member that the other page shows as the STDMA multicast
  // address.
  m_tapMulticast->setText(text(editor::address_text(c.stdma_multicast)));
  m_networkId->setText(text(editor::integer_text(c.network_id)));
  m_managementMulticast->setText(text(editor::address_text(c.management_multicast)));
  m_txLo->setText(text(editor::mega_text(c.tx_lo)));
  m_rxLo->setText(text(editor::mega_text(c.rx_lo)));
  m_rxFrequency0->setText(text(editor::mega_text(c.rx_frequency0)));
  m_rxFrequency1->setText(text(editor::mega_text(c.rx_frequency1)));
  m_rxSymbolRate0->setText(text(editor::kilo_text(c.rx_symbol_rate0)));
  m_rxSymbolRate1->setText(text(editor::kilo_text(c.rx_symbol_rate1)));
  m_goldCode->setText(text(editor::integer_text(c.gold_code)));
  // Modcods count from 1 and list positions from 0, so modcod 5 selects entry 4. A modcod of 0
  // gives -1, which leaves the list blank, and readConfig() turns that back into 0.
  fill(m_maxModcod, editor::modcod_texts(), c.modcod - 1);
  fill(m_esnoMargin, editor::esno_margin_texts(), c.esno_margin);
}

void CModemConfigDlg80::readConfig(modem_channel_config& c) const {
  c.stdma_group_id = editor::read_integer(typed(m_groupId));
  c.stdma_multicast = editor::read_address(typed(m_tapMulticast));
  c.network_id = editor::read_integer(typed(m_networkId));
  c.management_multicast = editor::read_address(typed(m_managementMulticast));
  c.tx_lo = editor::read_mega(typed(m_txLo));
  // The displayed text is not parsed; a configuration read from this page carries 0 here.
  c.rx_lo = 0;
  c.rx_frequency0 = editor::read_mega(typed(m_rxFrequency0));
  c.rx_frequency1 = editor::read_mega(typed(m_rxFrequency1));
  c.rx_symbol_rate0 = editor::read_kilo(typed(m_rxSymbolRate0));
  c.rx_symbol_rate1 = editor::read_kilo(typed(m_rxSymbolRate1));
  c.gold_code = editor::read_integer(typed(m_goldCode));
  // Undoes the shift made in showConfig(): entry 4 becomes modcod 5.
  c.modcod = m_maxModcod->currentIndex() + 1;
  c.esno_margin = m_esnoMargin->currentIndex();
}

// ---- the dialog ----

CModemConfigDlgBase::CModemConfigDlgBase(editor::tarv_document& document, std::int64_t id, QWidget* parent)
    : QDialog(parent),
      m_document(document),
      m_id(id),
      m_configs(editor::load_modem_configs(document, id)),
      m_types(new QTreeWidget(this)),
      m_caption(new QLabel(this)),
      m_enable(new QCheckBox(tr("Enable channel configuration for this modem type"), this)),
      m_pages(new QStackedWidget(this)),
      m_page30(new CModemConfigDlg30(this)),
      m_page80(new CModemConfigDlg80(this)) {
  setWindowTitle(tr("Modem Config"));
  setControlId(this, 218);
  m_types->setObjectName("outboundTypes");
  m_types->setHeaderLabels({tr("Outbound Types")});
  m_types->setRootIsDecorated(false);
  m_types->setSelectionMode(QAbstractItemView::SingleSelection);
  // Just wide enough for the heading in the current font, plus 40 pixels to spare.
  m_types->setFixedWidth(m_types->fontMetrics().horizontalAdvance(tr("Outbound Types")) + 40);
  // Items are added in model order, so an item's position in the tree is its model index. The
  // selection handler relies on this, so the tree must not be sorted.
  for (int model = 0; model < editor::modem_model_count; ++model) {
    const std::string_view name = editor::modem_list_text(model);
    new QTreeWidgetItem(m_types, {QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
  }
  m_caption->setObjectName("caption");
  QFont bold = m_caption->font();
  bold.setBold(true);
  m_caption->setFont(bold);
  m_enable->setObjectName("enable");
  m_pages->addWidget(m_page30);
  m_pages->addWidget(m_page80);
  // Unticking the box greys out the page but keeps its values, and storePage() still reads them.
  connect(m_enable, &QCheckBox::toggled, m_pages, &QWidget::setEnabled);
  // The item is null when the tree loses its current item; the page on screen then stays as it is.
  connect(m_types, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item != nullptr) selectModel(m_types->indexOfTopLevelItem(item));
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CModemConfigDlgBase::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* page = new QVBoxLayout;
  page->addWidget(m_caption);
  page->addWidget(m_enable);
  page->addWidget(m_pages, 1);
  auto* body = new QHBoxLayout;
  body->addWidget(m_types);
  body->addLayout(page, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(buttons);

  // Called directly because m_model starts at 0 and selectModel(0) would return at once, leaving
  // the page empty. Marking the first item afterwards does run the handler, which then finds model
  // 0 already shown and does nothing.
  showModel(0);
  m_types->setCurrentItem(m_types->topLevelItem(0));
}

CModemConfigPage* CModemConfigDlgBase::currentPage() const {
  // The two page classes are siblings with no conversion between them, so one side is cast to the
  // base for the conditional to have a common type.
  return m_model == mdx80 ? static_cast<CModemConfigPage*>(m_page80) : m_page30;
}

// Both the tree and outside callers come through here. Going from model 0 to 2 reads page 219 into
// entry 0, shows entry 2 on page 217, then marks item 2 in the tree. That last step calls back in
// here with 2, and since m_model is already 2 the call returns, which ends the loop.
void CModemConfigDlgBase::selectModel(int model) {
  if (model < 0 || model >= editor::modem_model_count || model == m_model) return;
  storePage();
  showModel(model);
  m_types->setCurrentItem(m_types->topLevelItem(model));
}

// Writes to the entry of m_model, so it has to run before showModel() changes that index;
// otherwise the old model's fields would overwrite the new model's entry.
void CModemConfigDlgBase::storePage() {
  editor::modem_channel_config& config = m_configs[m_model];
  currentPage()->readConfig(config);
  config.enabled = m_enable->isChecked();
}

void CModemConfigDlgBase::showModel(int model) {
  // Set first, because currentPage() chooses the page from it.
  m_model = model;
  const editor::modem_channel_config& config = m_configs[model];
  m_caption->setText(QString::fromStdString(editor::modem_page_caption(model)));
  m_pages->setCurrentWidget(currentPage());
  currentPage()->showConfig(model, config);
  m_enable->setChecked(config.enabled);
  // The check box signals just when its state changes. Going from one disabled model to another
  // sends nothing, and neither does a disabled first model, as the box starts unticked, so the
  // pages are set here as well.
  m_pages->setEnabled(config.enabled);
}

void CModemConfigDlgBase::accept() {
  // The page on screen may hold edits that no change of model has stored yet, and validation looks
  // at the set, not at the fields.
  storePage();
  // All findings come back together and are shown in one box. The document has not been touched at
  // this point.
  const std::vector<std::string> findings = editor::validate_modem_configs(m_configs);
  if (!findings.empty()) {
    CMessageBox::ask(this, QMessageBox::Critical, tr("Validation Error"),
                     QString::fromStdString(editor::findings_text(findings)), QMessageBox::Ok);
    return;
  }
  // A failed store is reported here and the dialog stays open, so the user can try again or
  // cancel; it closes as accepted just after a store that succeeded.
  try {
    editor::store_modem_configs(m_document, m_id, m_configs);
  } catch (const std::exception& failure) {
    CMessageBox::ask(this, QMessageBox::Critical, tr("Error Occured"), QString::fromUtf8(failure.what()),
                     QMessageBox::Ok);
    return;
  }
  QDialog::accept();
}
