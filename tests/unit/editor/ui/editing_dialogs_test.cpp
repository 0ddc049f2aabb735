// The editing dialogs on Qt's offscreen platform, driven through their
// controls: the modem configuration pages and their findings, the converter
// texts and centre, the optional settings, the region lists with the
// polygon editor, the switching table, the KML exchange (read back by GDAL
// too), and the world map's pixels. Screenshots of each, with the demo
// configuration, are kept in the build tree (screenshots/).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/qt/CFileDialog.h"
#include "common/qt/CMessageBox.h"
#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/exchange/modem_config_text.h"
#include "editor/exchange/service_area_table.h"
#include "editor/forms/region_lists.h"
#include "editor/ui/CAdvancedSwitchingDlg.h"
#include "editor/ui/CCoordinatedAreasDlg.h"
#include "editor/ui/CFrequencyConverterDlg.h"
#include "editor/ui/CModemConfigDlgBase.h"
#include "editor/ui/CModulatorExtraEntry.h"
#include "editor/ui/COptionalSettings.h"
#include "editor/ui/CPolygonEditDlg.h"
#include "editor/ui/CServiceBoundsDlg.h"
#include "editor/ui/CWorldMapView.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/qt_modal.h"
#include "tests/support/run_program.h"

namespace {

using tarv::testing::private_tmpdir;
using tarv::testing::read_file;
using testing::ElementsAre;

void screenshot(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(TARV_SCREENSHOT_DIR);
  // Creates missing parent directories too and succeeds if the directory is already there, so any
  // test may be the first to take a picture.
  QDir().mkpath(dir);
  EXPECT_TRUE(widget->grab().save(dir + "/TarvCfgEdit-" + name + ".png")) << name.toStdString();
}

template <class T = QLineEdit>
T* child(QWidget* parent, const char* name) {
  // Searches all descendants, not just direct children, by the object name that the dialogs set.
  // Renaming a control in a dialog breaks the tests here, with the missing name in the message.
  T* found = parent->findChild<T*>(name);
  if (found == nullptr) ADD_FAILURE() << "no " << name;
  return found;
}

QPushButton* button(QWidget* parent, const char* name) { return child<QPushButton>(parent, name); }
// Goes through mouse events, so a disabled button does nothing, just as for a user.
void click(QWidget* parent, const char* name) { QTest::mouseClick(button(parent, name), Qt::LeftButton); }

// A click on a check box's or radio button's indicator (the middle of a
// stretched one may be past its text, where a click does nothing).
void tick(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// Reads the text of each cell in one column from top to bottom, so a whole list can be compared at
// once. Every cell of the column must have an item.
std::vector<std::string> column(const QTableWidget* list, int c) {
  std::vector<std::string> texts;
  for (int row = 0; row < list->rowCount(); ++row) texts.push_back(list->item(row, c)->text().toStdString());
  return texts;
}

// Types into the in-place editor of a cell and presses Enter.
void editCell(CCustomListViewCtrl* list, int row, int column, const QString& text) {
  // A failed ASSERT returns from this helper alone; the test goes on and its own checks then see
  // the unchanged cell.
  ASSERT_TRUE(list->editLabel(row, column));
  QLineEdit* editor = list->textEditor().widget();
  // The editor opens with the cell's present text, which the typed text must replace and not
  // extend.
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
}

// A view and not a copy: the string has to outlive its use. A temporary passed within a call is
// fine, because it lives until the whole expression ends.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives each test a new document with one service area, and message and file boxes that are
// answered in advance. Boxes are modal, so a test sets the next answer or file name before the
// step that opens one.
class editing_dialogs : public testing::Test {
 protected:
  void SetUp() override {
    // The boxes keep their answers and history in static state, which would otherwise carry over
    // from the test before.
    CMessageBox::reset();
    CMessageBox::setAnswersRequired(true);
    CFileDialog::reset();
    document.create_new();
    id = document.add_service_area();
  }
  void TearDown() override {
    // Catches a box that a test did not foresee, which its own checks may have missed, and names
    // the last one asked.
    EXPECT_EQ(CMessageBox::unanswered(), 0) << "a box found no answer: " << lastBox();
    CMessageBox::setAnswersRequired(false);
  }
  static std::string lastBox() {
    const auto box = CMessageBox::lastAsked();
    return box ? (box->title + " | " + box->text).toStdString() : "none";
  }

  // Declared before the document so that the directory outlives it.
  private_tmpdir tmp;
  editor::tarv_document document;
  std::int64_t id = 0;
};

// ---- modem configuration ----

TEST_F(editing_dialogs, modem_pages_show_each_model_and_ok_stores_the_enabled_ones) {
  // Stored before the dialog is made, since the dialog takes its pages from the document. Type 0
  // is the MDX30; the other two models have nothing stored and start disabled.
  document.put_modem_config(
      id, 0,
      bytes("STDMA_GROUP_ID#0 = 12\nSTDMA_MCAST_IP#0 = 239.1.2.3\nSKHS_TX_FREQ#0 = 14250\n"
            "SKHS_TX_DATA_RATE#0 = 2048\nSKHS_TX_CODE_RATE#0 = 3/4\nSKHS_TX_MODULATION#0 = qpsk\n"));
  CModemConfigDlgBase dialog(document, id);
  dialog.show();
  auto* types = child<QTreeWidget>(&dialog, "outboundTypes");
  ASSERT_EQ(types->topLevelItemCount(), 3);
  EXPECT_EQ(types->headerItem()->text(0), "Outbound Types");
  EXPECT_EQ(types->topLevelItem(1)->text(0), "MDX-50A");
  auto* caption = child<QLabel>(&dialog, "caption");
  EXPECT_EQ(caption->text(), "MDX30 Channel Configuration");
  EXPECT_TRUE(dialog.enableBox()->isChecked());
  QWidget* page = dialog.currentPage();
  // The stored 14250 is shown with three decimals, and the stored "qpsk" below selects the entry
  // "QPSK" despite its lower case.
  EXPECT_EQ(child(page, "txFrequency")->text(), "14250.000");
  EXPECT_EQ(child(page, "txDataRate")->text(), "2048.000");
  EXPECT_EQ(child(page, "stdmaMulticast")->text(), "239.1.2.3");
  EXPECT_EQ(child<QComboBox>(page, "txCodeRate")->currentText(), "3/4");
  EXPECT_EQ(child<QComboBox>(page, "txModulation")->currentText(), "QPSK");
  EXPECT_TRUE(child(page, "txFrequency")->isEnabled());
  screenshot(&dialog, "modem-config-mdx30");

  // The MDX50 uses the same page with its own tables; it starts disabled.
  QTest::mouseClick(types->viewport(), Qt::LeftButton, {}, types->visualItemRect(types->topLevelItem(1)).center());
  EXPECT_EQ(caption->text(), "MDX50 Channel Configuration");
  EXPECT_FALSE(dialog.enableBox()->isChecked());
  EXPECT_FALSE(child(page, "txFrequency")->isEnabled());
  EXPECT_EQ(child<QComboBox>(page, "txCodeRate")->itemText(8), "17/18");
  // The shared page is filled anew for each model, so the MDX30's 14250 must not show through
  // here.
  EXPECT_EQ(child(page, "txFrequency")->text(), "0.000");

  dialog.selectModel(2);
  EXPECT_EQ(caption->text(), "MDX80 Channel Configuration");
  // This model has a page widget of its own, so the pointer has to be fetched again; the old one
  // would still reach the hidden page.
  page = dialog.currentPage();
  EXPECT_FALSE(child(page, "goldCode")->isEnabled());
  tick(dialog.enableBox());
  // Ticking the box enables the page's controls at once, without the page being opened again.
  EXPECT_TRUE(child(page, "goldCode")->isEnabled());
  EXPECT_TRUE(child(page, "rxLo")->isReadOnly());
  auto* modcod = child<QComboBox>(page, "maxModcod");
  ASSERT_EQ(modcod->count(), 28);
  EXPECT_EQ(modcod->itemText(27), "DVB-S2 32-APSK 9/10");
  child(page, "goldCode")->setText("5");
  child(page, "tapMulticast")->setText("239.5.5.5");
  child(page, "rxFrequency0")->setText("1450.25");
  // The seventh entry of the list, index 6, is stored as 7: the stored code is one more than the
  // index. The margin below is stored as its index, 3.
  modcod->setCurrentIndex(6);
  child<QComboBox>(page, "esnoMargin")->setCurrentIndex(3);
  screenshot(&dialog, "modem-config-mdx80");

  // Back to the MDX30: the MDX80 page was kept.
  dialog.selectModel(0);
  EXPECT_EQ(child(dialog.currentPage(), "txFrequency")->text(), "14250.000");
  // Leaving a page moves its fields into configs(), so the values typed for model 2 can be read
  // there while model 0 is shown.
  EXPECT_EQ(dialog.configs()[2].gold_code, 5);
  EXPECT_EQ(dialog.configs()[2].modcod, 7);
  EXPECT_TRUE(dialog.configs()[2].enabled);
  tick(dialog.enableBox());  // the MDX30 goes

  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(CMessageBox::asked().empty()) << lastBox();
  std::vector<int> types_stored;
  document.for_each_modem_config(id, [&](int type, std::span<const std::uint8_t>) { types_stored.push_back(type); });
  // Type 0 was in the document before the dialog opened. Because its box was cleared, OK removes
  // it, and type 2 alone is left.
  EXPECT_THAT(types_stored, ElementsAre(2));
  const auto stored = document.get_modem_config(id, 2);
  const std::string content(stored.begin(), stored.end());
  EXPECT_THAT(content, testing::HasSubstr("SKHS_RX_GOLD_CODE#0 = 5\n"));
  // The typed 1450.25 is multiplied by a million for this model. The MDX30 page stores its
  // frequency as it is typed, which the next test shows with 11700.
  EXPECT_THAT(content, testing::HasSubstr("SKHS_RX_FREQ0#0 = 1450250000\n"));
  EXPECT_THAT(content, testing::HasSubstr("SKHS_RX_MODCOD#0 = 7\nSKHS_RX_ESNO_MARGIN#0 = 3\n"));

  // A second dialog on the same document proves that the values come back from what was stored and
  // not from the first dialog's state.
  CModemConfigDlgBase again(document, id);
  again.selectModel(2);
  EXPECT_EQ(child(again.currentPage(), "goldCode")->text(), "5");
  EXPECT_TRUE(again.enableBox()->isChecked());
}

TEST_F(editing_dialogs, modem_findings_keep_the_dialog_open) {
  CModemConfigDlgBase dialog(document, id);
  dialog.show();
  tick(dialog.enableBox());
  QWidget* page = dialog.currentPage();
  // Two pairs of equal values give two separate findings on a single page.
  for (const char* name : {"txFrequency", "rxFrequency"}) child(page, name)->setText("14250");
  for (const char* name : {"stdmaMulticast", "managementMulticast"}) child(page, name)->setText("239.0.0.1");
  // Must be set before accept(), which does not return until the box has been answered.
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  dialog.accept();
  ASSERT_EQ(CMessageBox::asked().size(), 1u);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Validation Error");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Critical);
  // The findings are gathered under a heading for their page and shown together in one box, the
  // multicast pair before the frequencies.
  EXPECT_EQ(CMessageBox::lastAsked()->text,
            "In the configuration page for the MDX30\n"
            "    The SKM and STDMA multicast addresses cannot be the same!\n"
            "    The transmit and receive frequencies cannot be the same!");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  bool any = false;
  // Validation comes before any writing, so a refused OK leaves the document without a page, even
  // though the model is enabled.
  document.for_each_modem_config(id, [&](int, std::span<const std::uint8_t>) { any = true; });
  EXPECT_FALSE(any) << "nothing written";

  child(page, "rxFrequency")->setText("11700");
  child(page, "managementMulticast")->setText("239.0.0.2");
  // The same dialog can be accepted once the values differ; the earlier refusal leaves nothing
  // behind that blocks it.
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const auto stored = document.get_modem_config(id, 0);
  EXPECT_THAT(std::string(stored.begin(), stored.end()), testing::HasSubstr("SKHS_RX_FREQ#0 = 11700\n"));
}

// ---- converter ----

TEST_F(editing_dialogs, converter_texts_centre_inversion_and_power) {
  editor::converter_profile profile;
  // The up converter is enabled and not inverted; the down converter is the opposite in both. The
  // two reference frequencies are equal, so differences in the centres come from inversion alone.
  profile.up.enabled = 1;
  profile.up.rf_reference = 13050000000;
  // 999 and 1000 lie on either side of the change of unit: the first is shown as 999Hz, the second
  // as 1.000KHz.
  profile.up.bandwidth = 999;
  profile.down.bandwidth = 1000;
  profile.down.flags = 1;
  profile.down.rf_reference = 13050000000;
  CFrequencyConverterDlg dialog(profile);
  dialog.show();
  EXPECT_EQ(child<QComboBox>(&dialog, "converterType")->currentText(), "L-Band");
  // For this type the centre is the local oscillator: RF reference minus IF reference, 13.05 - 1.2
  // = 11.85 GHz. With inversion the two are added, 13.05 + 1.2 = 14.25 GHz.
  EXPECT_EQ(child(&dialog, "upCentre")->text(), "11.850GHz");
  EXPECT_EQ(child(&dialog, "downCentre")->text(), "14.250GHz") << "inverted";
  EXPECT_EQ(child<QLabel>(&dialog, "upCentreLabel")->text(), "Local Oscillator");
  EXPECT_EQ(child(&dialog, "upBandwidth")->text(), "999Hz");
  EXPECT_EQ(child(&dialog, "downBandwidth")->text(), "1.000KHz");
  EXPECT_EQ(child(&dialog, "upIfReference")->text(), "1.200GHz");
  EXPECT_FALSE(child(&dialog, "upIfReference")->isEnabled()) << "follows from the type";
  EXPECT_TRUE(child(&dialog, "upCentre")->isEnabled());
  EXPECT_FALSE(child(&dialog, "downCentre")->isEnabled()) << "the down converter is not enabled";
  EXPECT_EQ(child(&dialog, "tdmPower")->text(), "-20.00dBm");
  EXPECT_FALSE(child(&dialog, "tdmPower")->isEnabled());
  screenshot(&dialog, "converter");

  // Inversion keeps the local oscillator and moves the RF reference.
  tick(child<QCheckBox>(&dialog, "upInversion"));
  EXPECT_EQ(child(&dialog, "upCentre")->text(), "11.850GHz");
  // The oscillator stays at 11.85 GHz and now equals the sum of the two references, so the RF
  // reference becomes 11.85 - 1.2 = 10.65 GHz.
  EXPECT_EQ(child(&dialog, "upRfReference")->text(), "10.650GHz");
  // A typed centre sets the RF reference.
  QLineEdit* centre = child(&dialog, "upCentre");
  centre->selectAll();
  // Typed key by key because QLineEdit emits textEdited for typing but not for setText(). Still
  // inverted, the RF reference follows as 12.0 - 1.2 = 10.8 GHz.
  QTest::keyClicks(centre, "12.0 GHz");
  EXPECT_EQ(child(&dialog, "upRfReference")->text(), "10.800GHz");
  child(&dialog, "upBandwidth")->setText("1.5 GHz");

  // 70 MHz: both IF references, the centre is the RF reference.
  auto* type = child<QComboBox>(&dialog, "converterType");
  type->setCurrentIndex(1);
  // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the user,
  // so the test sends it by hand.
  emit type->activated(1);
  EXPECT_EQ(child(&dialog, "upIfReference")->text(), "70.000MHz");
  EXPECT_EQ(child(&dialog, "downIfReference")->text(), "70.000MHz");
  // The RF reference of 10.8 GHz is kept through the change of type; it is the centre's meaning
  // that changes.
  EXPECT_EQ(child(&dialog, "upCentre")->text(), "10.800GHz");
  EXPECT_EQ(child<QLabel>(&dialog, "upCentreLabel")->text(), "Transponder Center");
  // Custom: no centre, the references are typed.
  type->setCurrentIndex(3);
  emit type->activated(3);
  EXPECT_TRUE(child(&dialog, "upCentre")->isHidden());
  EXPECT_TRUE(child(&dialog, "upRfReference")->isEnabled());

  tick(child<QCheckBox>(&dialog, "tdmEnabled"));
  ASSERT_TRUE(child(&dialog, "tdmPower")->isEnabled());
  // A number without a unit is taken in dBm and stored in hundredths: -12.5 becomes -1250.
  child(&dialog, "tdmPower")->setText("-12.5");
  dialog.accept();
  const editor::converter_profile& result = dialog.profile();
  // The unit in "1.5 GHz" is applied when the dialog is accepted, giving 1500000000.
  EXPECT_EQ(result.up.bandwidth, 1500000000u);
  // The custom type keeps the 70 MHz left by the type before it, as nothing else was typed.
  EXPECT_EQ(result.up.if_reference, 70000000);
  EXPECT_EQ(result.up.rf_reference, 10800000000);
  EXPECT_EQ(result.up.flags, 1u);
  EXPECT_EQ(result.up.enabled, 1u);
  // The down converter was never switched on, so accepting leaves it disabled although its fields
  // hold values.
  EXPECT_EQ(result.down.enabled, 0u);
  EXPECT_EQ(result.tdm_reference_power, -1250);
  EXPECT_EQ(result.tdm_reference_power_enabled, 1);
}

// ---- optional settings ----

TEST_F(editing_dialogs, optional_settings_orbit_round_trip_and_vexa_checks) {
  // The text selects both the controller and the polarization; the extensions field belongs to
  // another controller and stays disabled.
  COptionalSettings dialog("speed=3;rfselect=c0041");
  dialog.show();
  EXPECT_TRUE(child<QRadioButton>(&dialog, "seatel")->isChecked());
  EXPECT_EQ(child<QRadioButton>(&dialog, "seatel")->text(), "Seatel ");
  EXPECT_TRUE(child<QRadioButton>(&dialog, "coPol")->isChecked());
  EXPECT_FALSE(child<QPlainTextEdit>(&dialog, "extensions")->isEnabled());
  screenshot(&dialog, "optional-settings");

  // Orbit with 17 V, tone on and co-polarization; the Seatel item goes.
  tick(child<QRadioButton>(&dialog, "orbit"));
  EXPECT_EQ(child<QRadioButton>(&dialog, "volts18")->text(), "17V");
  // The three choices are written into a single item, and the result below holds nothing of the
  // text the dialog started with.
  for (const char* name : {"volts18", "toneOn", "coPol"}) tick(child<QRadioButton>(&dialog, name));
  dialog.accept();
  EXPECT_EQ(dialog.result(), "lnbv=co1722") << "another controller's items are dropped";

  // Reading the result back must select the same four buttons, or opening and closing the dialog
  // would change the settings.
  COptionalSettings again("lnbv=co1722");
  EXPECT_TRUE(child<QRadioButton>(&again, "orbit")->isChecked());
  for (const char* name : {"volts18", "toneOn", "coPol"})
    EXPECT_TRUE(child<QRadioButton>(&again, name)->isChecked()) << name;

  COptionalSettings vexa("");
  vexa.show();
  EXPECT_TRUE(child<QRadioButton>(&vexa, "none")->isChecked());
  tick(child<QRadioButton>(&vexa, "vexa"));
  auto* extensions = child<QPlainTextEdit>(&vexa, "extensions");
  ASSERT_TRUE(extensions->isEnabled());
  // The name begins with a digit, which is refused even though the line has its equals sign.
  QTest::keyClicks(extensions, "9lives=1");
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  vexa.accept();
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Invalid Parameter");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Warning);
  EXPECT_EQ(CMessageBox::lastAsked()->text, "line 1: invalid parameter name in VEXA extension");
  // As with the modem pages, a finding keeps the dialog open so that the text can be corrected.
  EXPECT_TRUE(vexa.isVisible());
  // The first line passes despite its leading blanks and the spaces around the equals sign; the
  // second one is at fault. Lines are counted from 1.
  extensions->setPlainText("  handoff_delay = 5\nno equals");
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  vexa.accept();
  EXPECT_EQ(CMessageBox::lastAsked()->text, "line 2: missing '=' in VEXA extension");
  extensions->setPlainText("  handoff_delay = 5\n");
  vexa.accept();
  // The controller's own settings come first, then the extension text exactly as typed, leading
  // blanks and all.
  EXPECT_EQ(vexa.result(), "rxPol=Xpol\nlnbVolt=13\nlnbTone=Off\n  handoff_delay = 5\n");
}

// ---- switching table ----

editor::switching_entry entry(std::uint32_t bit_rate, std::uint8_t modulation, std::uint8_t fec_rate) {
  // Fills the codes that the tests vary: modulation 1 is shown as QPSK and 3 as 8PSK, rate 4 as
  // 3/4, and an unknown one as N/A. The bit rate is in bits per second.
  return {bit_rate, {0xCA, modulation, fec_rate, 6}};
}

std::vector<std::vector<std::string>> rows(QTreeWidget* list) {
  std::vector<std::vector<std::string>> texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    std::vector<std::string> row;
    for (int c = 0; c < 4; ++c) row.push_back(list->topLevelItem(i)->text(c).toStdString());
    texts.push_back(row);
  }
  return texts;
}

TEST_F(editing_dialogs, switching_table_rows_entries_and_defaults) {
  // The first entry holds the defaults and is not listed as a row. The other two are given out of
  // order to show that the rows are sorted by bit rate.
  CAdvancedSwitchingDlg dialog({editor::default_switching_entry(), entry(4096000, 3, 4), entry(2048000, 1, 4)});
  dialog.show();
  EXPECT_EQ(child(&dialog, "defaults")->text(), "QPSK, 3/4, Turbo");
  EXPECT_TRUE(child(&dialog, "defaults")->isReadOnly());
  const QStringList headers{"Bit Rate", "Threshold", "Bandwidth", "Additional Transmit Parameters"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(dialog.list()->headerItem()->text(c), headers[c]);
  // Bandwidth is the bit rate divided by bits per symbol and code rate: 4096 / (3 * 3/4) =
  // 1820.444. The threshold is what QPSK at 3/4 carries in that bandwidth: 1820.444 * 1.5 =
  // 2730.666. Figures are cut, not rounded, which is why the first threshold reads 2047.999.
  EXPECT_THAT(rows(dialog.list()),
              ElementsAre(ElementsAre("2048.000Kbps", "2047.999Kbps", "1365.333KHz", "QPSK, 3/4, Turbo"),
                          ElementsAre("4096.000Kbps", "2730.666Kbps", "1820.444KHz", "8PSK, 3/4, Turbo")));
  EXPECT_FALSE(button(&dialog, "modify")->isEnabled());
  EXPECT_FALSE(button(&dialog, "remove")->isEnabled());
  screenshot(&dialog, "advanced-switching");

  // Insert with nothing selected: a new entry, placed by its bit rate.
  whenModal<CModulatorExtraEntry>([](CModulatorExtraEntry* entryDialog) {
    EXPECT_EQ(child(entryDialog, "bitRate")->text(), "0.000Kbps");
    EXPECT_EQ(child<QComboBox>(entryDialog, "fecType")->currentText(), "Turbo");
    EXPECT_EQ(child<QComboBox>(entryDialog, "modulation")->count(), 6);
    screenshot(entryDialog, "table-entry");
    child(entryDialog, "bitRate")->setText("1024");
    child<QComboBox>(entryDialog, "modulation")->setCurrentIndex(0);
    entryDialog->accept();
  });
  click(&dialog, "insert");
  // Three rows and the defaults. Table index 0 is the defaults, so row 0 of the list is
  // table()[1].
  ASSERT_EQ(dialog.table().size(), 4u);
  EXPECT_EQ(dialog.list()->topLevelItem(0)->text(0), "1024.000Kbps");
  EXPECT_EQ(dialog.list()->topLevelItem(0)->text(3), "BPSK, 3/4, Turbo");
  // The selection follows the new entry to the place its bit rate gives it, which is the top here
  // and not the end.
  EXPECT_TRUE(dialog.list()->topLevelItem(0)->isSelected());
  EXPECT_EQ(dialog.table()[1].codes[0], 0xCA);

  // Insert with a row selected (the last): the new entry starts as a copy
  // of the first row's; cancelled, nothing is added.
  dialog.list()->setCurrentItem(dialog.list()->topLevelItem(2));
  whenModal<CModulatorExtraEntry>([](CModulatorExtraEntry* entryDialog) {
    EXPECT_EQ(child(entryDialog, "bitRate")->text(), "1024.000Kbps");
    EXPECT_EQ(child<QComboBox>(entryDialog, "modulation")->currentText(), "BPSK");
    entryDialog->reject();
  });
  click(&dialog, "insert");
  ASSERT_EQ(dialog.table().size(), 4u);
  dialog.list()->setCurrentItem(dialog.list()->topLevelItem(0));

  // Remove asks first.
  CMessageBox::setNextAnswer(QMessageBox::No);
  click(&dialog, "remove");
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Confirm Remove");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "Are you sure you want to remove this table entry?");
  EXPECT_EQ(CMessageBox::lastAsked()->buttons, QMessageBox::Yes | QMessageBox::No);
  // Answering No leaves the table as it was, and the second attempt with Yes finds the same row
  // still selected.
  EXPECT_EQ(dialog.table().size(), 4u);
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  click(&dialog, "remove");
  EXPECT_EQ(dialog.table().size(), 3u);
  EXPECT_EQ(dialog.list()->topLevelItem(0)->text(0), "2048.000Kbps");

  // "...": the default entry, its bit rate not editable.
  whenModal<CModulatorExtraEntry>([](CModulatorExtraEntry* entryDialog) {
    EXPECT_FALSE(child(entryDialog, "bitRate")->isEnabled());
    // Index 5 of the rate list is 7/8.
    child<QComboBox>(entryDialog, "fecRate")->setCurrentIndex(5);
    entryDialog->accept();
  });
  click(&dialog, "editDefaults");
  EXPECT_EQ(child(&dialog, "defaults")->text(), "QPSK, 7/8, Turbo");
  // The defaults keep a bit rate of 0, which tells them apart from the rows.
  EXPECT_EQ(dialog.table()[0].bit_rate, 0u);
  // The first row is measured against the defaults: 1365.333 * 2 * 7/8 gives 2389.332, where 3/4
  // gave 2047.999.
  EXPECT_EQ(dialog.list()->topLevelItem(0)->text(1), "2389.332Kbps") << "the threshold follows the defaults";
}

TEST_F(editing_dialogs, switching_entry_with_an_unknown_rate_shows_invalid) {
  CAdvancedSwitchingDlg dialog({editor::default_switching_entry(), entry(2048000, 1, 9)});
  // Without a known code rate neither figure can be worked out, so both columns say so and the row
  // is still listed with its bit rate.
  EXPECT_THAT(rows(dialog.list()), ElementsAre(ElementsAre("2048.000Kbps", "invalid", "invalid", "QPSK, N/A, Turbo")));
}

// ---- regions ----

TEST_F(editing_dialogs, service_bounds_insert_remove_move_and_edit_in_place) {
  CServiceBoundsDlg dialog({});
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Service Bounds");
  CCustomListViewCtrl* list = dialog.list();
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Label");
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Points");
  // With no rows there is nothing for these buttons to act on; "insert" is the one left to start
  // with.
  for (const char* name : {"remove", "bounds", "advanced", "up", "down", "importKml", "exportKml"}) {
    EXPECT_FALSE(button(&dialog, name)->isEnabled()) << name;
  }
  click(&dialog, "insert");
  EXPECT_THAT(column(list, 0), ElementsAre("service-bound 1"));
  EXPECT_THAT(column(list, 1), ElementsAre("0"));
  EXPECT_EQ(dialog.selectedRow(), 0);
  click(&dialog, "remove");
  EXPECT_EQ(list->rowCount(), 0);
  // The list is empty again, so the numbering starts over at 1 and does not go on from the removed
  // bound.
  click(&dialog, "insert");
  click(&dialog, "insert");
  EXPECT_THAT(column(list, 0), ElementsAre("service-bound 1", "service-bound 2"));
  EXPECT_EQ(dialog.selectedRow(), 1);
  EXPECT_TRUE(button(&dialog, "up")->isEnabled());
  // The selected bound is the last, so it can go up but not down. After the move below the
  // selection has gone with it to the top, where "up" is disabled.
  EXPECT_FALSE(button(&dialog, "down")->isEnabled());
  click(&dialog, "up");
  EXPECT_THAT(column(list, 0), ElementsAre("service-bound 2", "service-bound 1"));
  EXPECT_EQ(dialog.selectedRow(), 0);
  EXPECT_FALSE(button(&dialog, "up")->isEnabled());

  editCell(list, 0, 0, "Western Channel");
  EXPECT_EQ(dialog.bounds()[0].name, "Western Channel");
  EXPECT_FALSE(list->editLabel(0, 1)) << "the point count is not typed";

  // "Advanced..." edits a copy of the switching table.
  whenModal<CAdvancedSwitchingDlg>([](CAdvancedSwitchingDlg* advanced) {
    EXPECT_EQ(advanced->table().size(), 1u);
    EXPECT_EQ(advanced->findChild<QLineEdit*>("defaults")->text(), "QPSK, 3/4, Turbo");
    advanced->reject();
  });
  click(&dialog, "advanced");
  // A new bound already holds the default switching entry, and closing the copy with reject()
  // leaves that single entry in place.
  EXPECT_EQ(dialog.bounds()[0].switching.size(), 1u);
}

TEST_F(editing_dialogs, polygon_editor_inserts_edits_refuses_and_removes_points) {
  // Vertices are longitude, then latitude, in millionths of a degree: 1000000 is shown as
  // 1.000000.
  CServiceBoundsDlg dialog({{3, "north", {{1000000, 2000000}}, {editor::default_switching_entry()}}});
  dialog.show();
  // Runs inside the editor while the click on "bounds" further down is still waiting for it to
  // close.
  whenModal<CPolygonEditDlg>([](CPolygonEditDlg* editor) {
    CCustomListViewCtrl* points = editor->list();
    EXPECT_EQ(editor->windowTitle(), "Service Bound Area Coordinates");
    EXPECT_EQ(points->horizontalHeaderItem(0)->text(), "Longitute");
    EXPECT_THAT(column(points, 0), ElementsAre("1.000000"));
    click(editor, "insert");
    ASSERT_EQ(points->rowCount(), 2);
    EXPECT_EQ(points->item(1, 1)->text(), "0.0000");
    // Insert leaves the new row's first cell open for typing, so the keys below go to the editor
    // that is already there.
    ASSERT_TRUE(points->isEditing()) << "the new longitude is edited at once";
    EXPECT_EQ(points->editRow(), 1);
    EXPECT_EQ(points->editColumn(), 0);
    // A longitude above 180 is accepted as typed. A ring that crosses the antimeridian needs this
    // to keep its points in one run.
    QTest::keyClicks(points->textEditor().widget(), "181.25");
    QTest::keyClick(points->textEditor().widget(), Qt::Key_Return);
    EXPECT_EQ(points->item(1, 0)->text(), "181.250000");

    CMessageBox::setNextAnswer(QMessageBox::Ok);
    // Text that is not a number is answered with an error box, and the cell goes back to its
    // former value.
    editCell(points, 1, 1, "south");
    EXPECT_EQ(CMessageBox::lastAsked()->title, "Edit Field Failed");
    EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Critical);
    EXPECT_EQ(CMessageBox::lastAsked()->text, "unexpected input");
    EXPECT_EQ(points->item(1, 1)->text(), "0.0000") << "refused";
    editCell(points, 1, 1, "-17.5");
    screenshot(editor, "polygon-edit");

    points->selectRow(0);
    click(editor, "remove");
    EXPECT_THAT(column(points, 0), ElementsAre("181.250000"));
    editor->accept();
  });
  click(&dialog, "bounds");
  // Accepting hands the points back to the bounds dialog, where the degrees are millionths again:
  // 181.25 becomes 181250000.
  EXPECT_EQ(dialog.bounds()[0].vertices, (kvnd::geo::vertex_list{{181250000, -17500000}}));
  EXPECT_THAT(column(dialog.list(), 1), ElementsAre("1"));
}

TEST_F(editing_dialogs, coordinated_areas_cells_and_the_hidden_advanced_button) {
  CCoordinatedAreasDlg dialog({});
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Coordinated Areas");
  EXPECT_TRUE(button(&dialog, "advanced")->isHidden());
  click(&dialog, "insert");
  CCustomListViewCtrl* list = dialog.list();
  // A new area begins with identifier 1, enabled, and a shoreline distance of 0.
  EXPECT_THAT(column(list, 0), ElementsAre("1"));
  EXPECT_THAT(column(list, 1), ElementsAre("1"));
  EXPECT_THAT(column(list, 2), ElementsAre("0"));

  CMessageBox::setNextAnswer(QMessageBox::Ok);
  editCell(list, 0, 2, "abc");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "unexpected input");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Critical);
  EXPECT_EQ(list->item(0, 2)->text(), "0");
  editCell(list, 0, 2, "12.50");
  // The cell shows the number that was stored, so the trailing zero typed by the user is gone.
  EXPECT_EQ(list->item(0, 2)->text(), "12.5");
  EXPECT_EQ(dialog.areas()[0].shoreline_km, 12.5);
  editCell(list, 0, 0, "40");
  EXPECT_EQ(dialog.areas()[0].id, 40u);

  // "Enabled" is picked from a drop-down list of 0 and 1.
  ASSERT_TRUE(list->editLabel(0, 1));
  QComboBox* combo = list->comboEditor().widget();
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "0");
  combo->setCurrentIndex(0);
  // Passing true keeps the choice. Picking an entry in the list does not by itself end the edit in
  // this test.
  list->endEdit(true);
  EXPECT_EQ(dialog.areas()[0].tx_enabled, 0);
  dialog.accept();
  EXPECT_EQ(dialog.areas()[0].id, 40u);
}

// ---- KML ----

// The polygons GDAL's ogrinfo reads from a file, as lists of points.
std::vector<std::vector<editor::polygon_point>> ogr_polygons(const std::string& path) {
  // ISO_WKT makes ogrinfo print three-dimensional shapes as "POLYGON Z ((...))", the form that the
  // expression below looks for.
  const auto result = tarv::testing::run_program({"ogrinfo", "-ro", "-al", "-geom=ISO_WKT", path});
  EXPECT_EQ(result.status, 0) << result.output;
  std::vector<std::vector<editor::polygon_point>> polygons;
  // The capture runs to the first closing parenthesis and needs a second right after it, so it
  // takes polygons of a single ring; one with a hole would not match.
  static const QRegularExpression polygon(QStringLiteral("POLYGON Z \\(\\(([^)]*)\\)\\)"));
  for (auto match = polygon.globalMatch(QString::fromStdString(result.output)); match.hasNext();) {
    std::vector<editor::polygon_point> points;
    for (const QString& point : match.next().captured(1).split(',')) {
      const QStringList numbers = point.trimmed().split(' ');
      // Each point is longitude, latitude and height separated by blanks; the height is left out.
      points.push_back({numbers.value(0).toDouble(), numbers.value(1).toDouble()});
    }
    polygons.push_back(points);
  }
  return polygons;
}

TEST_F(editing_dialogs, kml_round_trip_across_the_antimeridian_read_back_by_gdal) {
  const kvnd::geo::vertex_list across{
      {179000000, -17000000}, {181500000, -17000000}, {181500000, -16000000}, {179000000, -16250000}};
  // The name has the characters that XML must escape. The second bound is empty and serves as the
  // target of the import.
  CServiceBoundsDlg dialog({{1, "Fiji & Tonga <east>", across, {editor::default_switching_entry()}},
                            {2, "empty", {}, {editor::default_switching_entry()}}});
  dialog.show();
  const std::string path = tmp.dir().file("across.kml");
  // Stands in for the user's choice and is needed again before each export or import.
  CFileDialog::setNextFileName(QString::fromStdString(path));
  click(&dialog, "exportKml");
  EXPECT_EQ(CFileDialog::lastAsked()->filter, "Keyhole Markup Language (*.kml)");
  EXPECT_EQ(CFileDialog::lastAsked()->defaultSuffix, "kml");
  EXPECT_EQ(CFileDialog::lastAsked()->kind, CFileDialog::Kind::save);
  EXPECT_THAT(read_file(path), testing::HasSubstr("\t\t\t<name>Fiji &amp; Tonga &lt;east&gt;</name>\n"));

  // A map program reads the same ring, closed.
  const auto read_back = ogr_polygons(path);
  ASSERT_EQ(read_back.size(), 1u);
  std::vector<editor::polygon_point> expected = editor::polygon_points(across);
  // The document does not repeat the first vertex, but a KML ring ends where it starts, so four
  // vertices are read back as five points.
  expected.push_back(expected.front());
  EXPECT_EQ(read_back[0], expected);

  // Into the second bound: the closed ring, the last point the first.
  dialog.selectRow(1);
  CFileDialog::setNextFileName(QString::fromStdString(path));
  click(&dialog, "importKml");
  EXPECT_EQ(CFileDialog::lastAsked()->kind, CFileDialog::Kind::open);
  kvnd::geo::vertex_list closed = across;
  closed.push_back(across.front());
  // The import keeps the closing point, so the same shape counts 4 points in the first bound and 5
  // in the second.
  EXPECT_EQ(dialog.bounds()[1].vertices, closed);
  EXPECT_THAT(column(dialog.list(), 1), ElementsAre("4", "5"));

  // Two placemarks: the first is taken, with one warning.
  const std::string two = tmp.dir().write(
      "two.kml",
      "<kml><Document><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>1,2,0 3,4,0 5,6,0"
      "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark><Placemark><Polygon><outerBoundaryIs>"
      "<LinearRing><coordinates>7,8 9,10</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"
      "</Document></kml>");
  CFileDialog::setNextFileName(QString::fromStdString(two));
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  click(&dialog, "importKml");
  // This is the first box of the test, so the export and the first import passed without a word.
  ASSERT_EQ(CMessageBox::asked().size(), 1u);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Warning");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Warning);
  EXPECT_EQ(CMessageBox::lastAsked()->text, "Multiple polygons present in KML, only first will be used.");
  EXPECT_EQ(dialog.bounds()[1].vertices,
            (kvnd::geo::vertex_list{{1000000, 2000000}, {3000000, 4000000}, {5000000, 6000000}}));

  // A broken point: the error box, the points as they were.
  const std::string broken =
      tmp.dir().write("broken.kml", "<kml><Polygon><coordinates>1,2 3</coordinates></Polygon></kml>");
  CFileDialog::setNextFileName(QString::fromStdString(broken));
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  click(&dialog, "importKml");
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occured");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "invalid KML polygon");
  EXPECT_EQ(dialog.bounds()[1].vertices.size(), 3u);
}

TEST_F(editing_dialogs, coordinated_area_kml_carries_its_identifier) {
  CCoordinatedAreasDlg dialog({{7, 0, 0, 0, {{1000000, 49000000}, {2000000, 49000000}, {2000000, 50500000}}}});
  dialog.show();
  const std::string path = tmp.dir().file("area.kml");
  CFileDialog::setNextFileName(QString::fromStdString(path));
  click(&dialog, "exportKml");
  EXPECT_THAT(read_file(path), testing::HasSubstr("<name>coordinated-area 7</name>"));
  const auto read_back = ogr_polygons(path);
  ASSERT_EQ(read_back.size(), 1u);
  // Three vertices and the repeated first one that closes the ring.
  EXPECT_EQ(read_back[0].size(), 4u);
}

// ---- the map ----

// Each channel within a step of the colour: antialiasing and blending round.
testing::AssertionResult near(QRgb pixel, const QColor& expected) {
  const QColor got(pixel);
  // The channel that is furthest off decides: a difference of 3 in all of them passes, a
  // difference of 4 in one fails.
  const int off = std::max({std::abs(got.red() - expected.red()), std::abs(got.green() - expected.green()),
                            std::abs(got.blue() - expected.blue())});
  if (off <= 3) return testing::AssertionSuccess();
  return testing::AssertionFailure() << got.name().toStdString() << " is not " << expected.name().toStdString();
}

// Nearer the first colour than the second.
bool closer(QRgb pixel, const QColor& a, const QColor& b) {
  // The distance is the sum of the three channel differences. A pixel equally far from both
  // colours does not count as closer to the first.
  const auto distance = [pixel](const QColor& c) {
    const QColor p(pixel);
    return std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue());
  };
  return distance(a) < distance(b);
}

// The pixels of a column of the image nearest the colour.
int columnPixels(const QImage& image, int x, const QColor& colour, const QColor& against) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) count += closer(image.pixel(x, y), colour, against);
  return count;
}

// The colour expected where a translucent one is painted on an opaque one: the top weighted by its
// alpha, the one below by the rest. At an alpha of 0.25 a channel is a quarter top and three
// quarters below.
QColor over(const QColor& top, const QColor& below) {
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + below.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + below.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + below.blueF() * (1 - a)));
}

TEST(world_map_view, draws_a_known_polygon_at_its_pixels_on_both_sides_of_the_antimeridian) {
  ASSERT_TRUE(CWorldMapView::coastlineAvailable());
  CWorldMapView map;
  map.resize(720, 360);
  map.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  // The open North Pacific: a box from 170°E to 190°E (170°W).
  map.setPolygons({{{{170, 30}, {190, 30}, {190, 40}, {170, 40}}, QString(), false},
                   {{{-40, -40}, {-30, -40}, {-30, -30}}, QString(), false}});
  // At 2 pixels per degree, 720 by 360 shows the whole world once: x is 360 + 2 * longitude and y
  // is 180 - 2 * latitude. The point 175, 35 lies at 710, 110 and the point -175, 35 at 10, 110.
  map.setView({0, 0, 2, 720, 360});
  const auto at = [&](const QImage& image, double lon, double lat) {
    const editor::screen_point s = map.view().to_screen({lon, lat});
    return image.pixel(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  QImage image = map.grab().toImage();
  // The pixel lookups use widget coordinates, so the picture must have one pixel for each of them;
  // a scaled display would shift them all.
  ASSERT_EQ(image.width(), 720);
  const QColor filled = over(CWorldMapView::polygonFill, CWorldMapView::seaColour);
  EXPECT_TRUE(near(at(image, 175, 35), filled)) << "west of the line";
  EXPECT_TRUE(near(at(image, -175, 35), filled)) << "east of the line: the same polygon, one world on";
  EXPECT_TRUE(near(at(image, 160, 35), CWorldMapView::seaColour)) << "outside";
  EXPECT_TRUE(near(at(image, -165, 35), CWorldMapView::seaColour)) << "outside, east";
  // The antimeridian runs down the left edge of the world, dashed.
  EXPECT_GT(columnPixels(image, 0, CWorldMapView::antimeridianColour, CWorldMapView::seaColour), 180);
  // Together with the check above this makes the line dashed: a solid one would fill all 360 rows,
  // a missing one close to none.
  EXPECT_LT(columnPixels(image, 0, CWorldMapView::antimeridianColour, CWorldMapView::seaColour), 330);

  map.setSelected(0);
  image = map.grab().toImage();
  const QColor highlighted = over(CWorldMapView::selectedFill, CWorldMapView::seaColour);
  EXPECT_TRUE(near(at(image, 175, 35), highlighted));
  EXPECT_TRUE(near(at(image, -175, 35), highlighted));
  EXPECT_TRUE(near(at(image, -35, -38), filled)) << "the other polygon keeps its colour";

  // Zoomed on the line, the polygon spans it, the line drawn over it.
  map.setView({180, 36.3, 20, 720, 360});
  image = map.grab().toImage();
  EXPECT_TRUE(near(at(image, 179.5, 36.3), highlighted));
  EXPECT_TRUE(near(at(image, 180.5, 36.3), highlighted));
  EXPECT_GT(columnPixels(image, 360, CWorldMapView::antimeridianColour, highlighted), 180);
  screenshot(&map, "world-map-antimeridian");

  // The coastline: a vertex of the shipped data, the south tip of Greenland's
  // Cape Farewell region, lies under coast-coloured pixels.
  map.setSelected(-1);
  map.setPolygons({});
  // Shows 18 by 9 degrees around the point, longitudes -53 to -35 and latitudes 55.5 to 64.5.
  map.setView({-44, 60, 40, 720, 360});
  image = map.grab().toImage();
  int coast = 0;
  for (int x = 0; x < image.width(); ++x)
    coast += columnPixels(image, x, CWorldMapView::coastColour, CWorldMapView::seaColour);
  // closer() puts each pixel with the nearer of two colours, so the sum is a loose measure and not
  // a count of the line's own pixels; the limit is set accordingly.
  EXPECT_GT(coast, 1000) << "the coastline is drawn";

  // The vessel, where it was last seen.
  map.setVessel(editor::vessel_position{-44000000, 60000000, 90000000, true});
  image = map.grab().toImage();
  // The vessel is at the centre of the view, 44 west and 60 north, which is the middle of the
  // picture. Its position is in millionths of a degree, longitude first.
  EXPECT_TRUE(near(image.pixel(360, 180), CWorldMapView::vesselColour));
  EXPECT_EQ(map.vesselNote(), "Vessel at 60.000\u00B0N 44.000\u00B0W");

  // Land is filled, sea and lakes are not: the Sahara, Antarctica, and
  // Chukotka east of the antimeridian (its ring goes on past 180°) against
  // the open Atlantic and the Caspian.
  map.setView({0, 0, 2, 720, 360});
  image = map.grab().toImage();
  EXPECT_TRUE(near(at(image, 15, 22), CWorldMapView::landColour)) << "Sahara";
  EXPECT_TRUE(near(at(image, 40, -80), CWorldMapView::landColour)) << "Antarctica";
  EXPECT_TRUE(near(at(image, -35, 30), CWorldMapView::seaColour)) << "Atlantic";
  EXPECT_TRUE(near(at(image, 51, 42), CWorldMapView::seaColour)) << "Caspian";
  screenshot(&map, "world-map-land");
  // The view reaches from -196 to -160, so both sides of the antimeridian are in one picture, and
  // -185 stands for 175 east at x = 220.
  map.setView({-178, 66, 20, 720, 360});
  image = map.grab().toImage();
  EXPECT_TRUE(near(at(image, -177, 67.5), CWorldMapView::landColour)) << "Chukotka, east of 180";
  EXPECT_TRUE(near(at(image, -185, 67), CWorldMapView::landColour)) << "Chukotka, west of 180 (175°E)";
  screenshot(&map, "world-map-chukotka");
}

TEST(world_map_view, drags_and_wheels_move_and_zoom) {
  CWorldMapView map;
  map.resize(720, 360);
  map.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
  map.setView({0, 0, 2, 720, 360});
  QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(400, 200));
  QTest::mouseMove(&map, QPoint(420, 190));
  QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(420, 190));
  // The map moves with the pointer, so the centre goes the other way: 20 pixels right at 2 per
  // degree is 10 degrees west, and 10 pixels up is 5 degrees south.
  EXPECT_DOUBLE_EQ(map.view().centre_longitude, -10);
  EXPECT_DOUBLE_EQ(map.view().centre_latitude, -5);
  QTest::keyClick(&map, Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(map.view().pixels_per_degree, 2.5);
  QTest::keyClick(&map, Qt::Key_Home);
  // Two pixels per degree is the scale at which 360 by 180 degrees fill this window.
  EXPECT_DOUBLE_EQ(map.view().pixels_per_degree, 2) << "the world again";
}

// ---- the demo configuration ----

// The demo voyage's service database, read into a document as a download
// would.
void load_demo(editor::tarv_document& document, const std::string& dir) {
  // Runs the generator into the directory; if it fails, the helper stops before reading files that
  // may not be there.
  ASSERT_EQ(tarv::testing::run_program({TARV_DEMO_DATABASE, dir}).status, 0);
  std::istringstream table(read_file(dir + "/service-areas"));
  // The table comes first because it creates the areas. Their identifiers then name the files of
  // modem pages and bounds read in the loop.
  editor::read_service_area_table(document, table);
  for (const std::int64_t area : document.list_service_area_ids()) {
    std::istringstream modem(read_file(dir + "/modem-config-" + std::to_string(area)));
    editor::read_modem_config_text(document, area, modem);
    document.put_service_bounds(area, bytes(read_file(dir + "/service-bounds-" + std::to_string(area))));
  }
  // One file for the whole document, so it is read outside the loop over the areas.
  document.put_coordinated_areas(bytes(read_file(dir + "/coordinated-areas")));
}

// The demo's modem pages are what the modem dialog writes and takes: OK on
// every area finds nothing and stores every page as it was.
TEST_F(editing_dialogs, demo_modem_pages_pass_the_dialogs_check) {
  // Removes the area that the fixture added, so that the demo's own four are all there is.
  document.delete_service_area(id);
  const std::string dir = tmp.dir().file("demo");
  load_demo(document, dir);
  ASSERT_EQ(document.list_service_area_ids().size(), 4u);
  for (const std::int64_t area : document.list_service_area_ids()) {
    std::map<int, std::vector<std::uint8_t>> before;
    document.for_each_modem_config(area, [&](int type, std::span<const std::uint8_t> content) {
      // The content is copied out, since the callback is handed a view of the bytes and the dialog
      // is about to write the pages again.
      before[type].assign(content.begin(), content.end());
    });
    ASSERT_EQ(before.size(), 2u) << "an MDX30 and an MDX50 page";
    CModemConfigDlgBase dialog(document, area);
    dialog.show();
    dialog.accept();
    // The message after << is evaluated only when the check fails, that is, when a box was asked,
    // so there is a last box to read from.
    EXPECT_TRUE(CMessageBox::asked().empty())
        << "area " << area << ": " << CMessageBox::lastAsked()->text.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "area " << area;
    std::map<int, std::vector<std::uint8_t>> after;
    document.for_each_modem_config(area, [&](int type, std::span<const std::uint8_t> content) {
      after[type].assign(content.begin(), content.end());
    });
    // Compares types as well as bytes: a page that was dropped, added or merely written in another
    // form fails here.
    EXPECT_EQ(after, before) << "area " << area;
  }
}

TEST_F(editing_dialogs, demo_configuration_on_the_map) {
  document.delete_service_area(id);
  const std::string dir = tmp.dir().file("demo");
  std::filesystem::create_directories(dir);
  load_demo(document, dir);
  auto bounds = editor::decode_service_bounds(document.get_service_bounds(1));
  CServiceBoundsDlg dialog(bounds);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_THAT(column(dialog.list(), 0), ElementsAre("Atlantic", "Western Channel"));
  dialog.selectRow(1);
  // Selecting a row in the list selects the polygon of the same index on the map.
  EXPECT_EQ(dialog.map()->selected(), 1);
  // Both bounds in view, the selected one highlighted.
  const editor::map_view& view = dialog.map()->view();
  const editor::geo_box shown = view.visible();
  // The view was never set by the test; the dialog itself has to choose one that takes in both
  // bounds.
  EXPECT_LE(shown.west, -40);
  EXPECT_GE(shown.east, -2);
  const QImage image = dialog.map()->grab().toImage();
  // Inland Spain, where no coastline or grid line passes: land, inside the
  // Western Channel bound only.
  const editor::screen_point inside = view.to_screen({-3.3, 41.3});
  // The pixel is the highlight blended over land and not over sea, which tests the fill of the
  // land and that of the selected bound together.
  EXPECT_TRUE(near(image.pixel(static_cast<int>(inside.x), static_cast<int>(inside.y)),
                   over(CWorldMapView::selectedFill, CWorldMapView::landColour)));
  screenshot(&dialog, "service-bounds-demo");
  screenshot(dialog.map(), "world-map-demo");

  CCoordinatedAreasDlg areas(editor::decode_coordinated_areas(document.get_coordinated_areas()));
  areas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&areas));
  EXPECT_THAT(column(areas.list(), 0), ElementsAre("7"));
  areas.map()->setView({-2, 49.5, 60, 0, 0});
  screenshot(&areas, "coordinated-areas-demo");

  CModemConfigDlgBase modem(document, 2);
  modem.selectModel(1);
  screenshot(&modem, "modem-config-demo");
}

}  // namespace
