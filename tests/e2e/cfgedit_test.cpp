// TarvCfgEdit's window against the real tarvd as a sandboxed unit: a
// configuration goes up by the Upload command and comes back into a new
// document by Download (asking for the unit's address first), over the TCP
// stream service and over the file transfer, with the progress window on
// screen; refusals end in their boxes; both logs come down through their
// dialogs and the event log is cleared.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/geo_records.h"
#include "document/tarv_document.h"
#include "exchange/modem_config_text.h"
#include "exchange/service_area_table.h"
#include "qt/CFileDialog.h"
#include "qt/CMessageBox.h"
#include "support/eventually.h"
#include "support/private_tmpdir.h"
#include "support/qt_modal.h"
#include "support/unit_harness.h"
#include "ui/CLogDownloadProgressDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CPropertiesDlg.h"
#include "ui/CXferProgress.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::Contains;
using testing::ElementsAre;

// These numbers go straight to onCommand, so the tests need no menu; the other commands below are
// written as bare numbers.
constexpr int upload = 32780;
constexpr int download = 32779;

// Areas 3 and 7 with modem configurations, a converter profile, service
// bounds and one coordinated area.
void fill(editor::tarv_document& document) {
  // The fifth field is a longitude in millionths of a degree: the upload test finds -97000000 in
  // the list as 97.0 degrees west. The doubled backslash puts a backslash and an n into the text,
  // not a line break, and the list shows each such pair as a blank.
  std::istringstream table(
      "#sam2\n"
      "3,0,1450000000,250000,-97000000,0,1,\"Atlantic West\",\"\",2\n"
      "7,0,1750000000,500000,15000000,0,2,\"Europe East\",\"rxPol=Co\\nlnbVolt=18\\n\",2\n");
  editor::read_service_area_table(document, table);
  std::istringstream modem3("#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n#ModemType:1\nSERVICE_AREA_ID=3\n");
  editor::read_modem_config_text(document, 3, modem3);
  std::istringstream modem7("#ModemType:2\nMODCOD=7\n");
  editor::read_modem_config_text(document, 7, modem7);
  // Upload refuses an area that has no bounds, as the refusal test shows, so both areas get some.
  // Only id and name differ between the two records; the four corners are the same, and the first
  // is not repeated to close the shape.
  for (const std::int64_t id : {3, 7}) {
    kvnd::geo::bound_record bound;
    bound.id = static_cast<std::uint32_t>(id);
    bound.name = "bound " + std::to_string(id);
    bound.vertices = {{-10000000, 40000000}, {10000000, 40000000}, {10000000, 60000000}, {-10000000, 60000000}};
    document.put_service_bounds(id, editor::encode_service_bounds({bound}));
  }
  kvnd::geo::coordinated_area_record area;
  area.id = 11;
  area.shoreline_km = 12.5;
  area.vertices = {{-5000000, 50000000}, {-4000000, 50000000}, {-4000000, 51000000}};
  document.put_coordinated_areas(editor::encode_coordinated_areas({area}));
}

std::string modem_text(editor::tarv_document& document, std::int64_t id) {
  std::ostringstream out;
  editor::write_modem_config_text(document, id, out);
  return out.str();
}

class cfgedit : public testing::Test {
 protected:
  // One unit serves a whole suite, and its files and logs stay from test to test. The plain tests
  // and the parameterized ones are two suites that run one after the other, so each has its own
  // unit although both use this one pointer.
  static void SetUpTestSuite() { the_unit = new unit(); }
  static void TearDownTestSuite() {
    delete the_unit;
    the_unit = nullptr;
  }

  void SetUp() override {
    // setPath affects only QSettings objects made later, so it has to come before the frame. With
    // the path inside the test's own temporary directory, the user's settings are neither read nor
    // changed.
    QCoreApplication::setOrganizationName("TARV");
    QCoreApplication::setApplicationName("TarvCfgEdit");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(tmp.dir().file("settings")));
    CMessageBox::reset();
    CMessageBox::setAnswersRequired(true);
    CFileDialog::reset();
    CXferProgress::reset();
    frame = std::make_unique<CMainFrame>();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }

  void TearDown() override {
    EXPECT_EQ(CMessageBox::unanswered(), 0) << "a box found no answer: " << last_box();
    frame.reset();
    CMessageBox::setAnswersRequired(false);
  }

  static std::string last_box() {
    const auto box = CMessageBox::lastAsked();
    return box ? (box->title + " | " + box->text).toStdString() : "none";
  }

  // The document set to reach the unit, over the file transfer or not.
  void reach_unit(bool wide_area) {
    // Writes into the document that the frame holds at the time of the call, so the one made later
    // by New has none of these settings. The test names tie wan-enable 0 to TCP and 1 to the file
    // transfer.
    auto& document = frame->document();
    document.put_int_property("address", unit_address().value());
    document.put_int_property("wan-enable", wide_area ? 1 : 0);
    document.put_int_property("wan-rate", 20000);
  }

  static net::ipv4 unit_address() { return the_unit->address(); }

  // The unit has taken the upload once its last file is in place.
  bool applied(const editor::bytes& bounds7) {
    // A file that exists may still be incomplete, so its content must equal the expected bytes as
    // well. Until then the answer is false and the caller polls again.
    const std::string path = the_unit->state().file("db/service-bounds-7");
    if (!std::filesystem::exists(path)) return false;
    const std::string stored = read_file(path);
    return editor::bytes(stored.begin(), stored.end()) == bounds7;
  }

  static unit* the_unit;
  private_tmpdir tmp;
  std::unique_ptr<CMainFrame> frame;
};

unit* cfgedit::the_unit = nullptr;

class cfgedit_transport : public cfgedit, public testing::WithParamInterface<bool> {};

TEST_P(cfgedit_transport, upload_then_download_into_a_new_document) {
  auto& document = frame->document();
  fill(document);
  reach_unit(GetParam());
  // The unit is shared by both runs, and the first one leaves the same bytes in this file. Without
  // the removal, applied() would be true at once in the second run, before its upload had arrived.
  // If there is no file yet, remove() just returns false.
  std::filesystem::remove(the_unit->state().file("db/service-bounds-7"));
  frame->onCommand(upload);
  EXPECT_TRUE(CMessageBox::asked().empty()) << last_box();
  ASSERT_TRUE(eventually([&] { return applied(document.get_service_bounds(7)); }, 10s));
  EXPECT_THAT(CXferProgress::shownLabels(), Contains("compressing"));
  EXPECT_THAT(CXferProgress::shownLabels(), Contains("Uploading Configuration Database"));
  EXPECT_EQ(CXferProgress::highestShare(), 1000);
  const auto sent_rows = document.read_service_areas();
  const std::string sent_modem3 = modem_text(document, 3);
  const auto sent_bounds7 = document.get_service_bounds(7);
  const auto sent_areas = document.get_coordinated_areas();

  // A new document knows no unit: Download asks for its address first.
  CMessageBox::setNextAnswer(QMessageBox::No);
  frame->onCommand(57600);
  // Otherwise the upload's labels and its share of 1000 would still be there and could satisfy the
  // checks on the download. The message box record is kept, which is why exactly one box, the one
  // from New, is expected later.
  CXferProgress::reset();
  bool asked_address = false;
  // The dialog is answered while onCommand is still running, so the callback has to be registered
  // first. The flag proves that the dialog did appear.
  whenModal<CPropertiesDlg>([&](CPropertiesDlg* dialog) {
    asked_address = true;
    QTest::keyClicks(dialog->findChild<QLineEdit*>("address"), QString::fromStdString(unit_address().to_string()));
    dialog->accept();
  });
  frame->onCommand(download);
  EXPECT_TRUE(asked_address);
  EXPECT_TRUE(CMessageBox::asked().size() == 1) << last_box();  // the save prompt of New only

  auto& back = frame->document();
  EXPECT_EQ(back.read_service_areas(), sent_rows);
  EXPECT_EQ(modem_text(back, 3), sent_modem3);
  EXPECT_EQ(back.get_service_bounds(7), sent_bounds7);
  EXPECT_EQ(back.get_coordinated_areas(), sent_areas);
  ASSERT_EQ(frame->list()->rowCount(), 2);
  EXPECT_EQ(frame->list()->item(0, 0)->text(), "97.0\u00B0W");
  EXPECT_EQ(frame->list()->item(1, 4)->text(), "Europe East");
  EXPECT_EQ(frame->list()->item(1, 6)->text(), "rxPol=Co lnbVolt=18 ");
  EXPECT_EQ(frame->windowTitle(),
            QString::fromStdString("Tarv Configuration Editor - (" + unit_address().to_string() + ")"));
  // Other labels may appear as well, and the order is not checked; both areas must have shown
  // their own modem and bounds steps.
  EXPECT_THAT(CXferProgress::shownLabels(),
              testing::IsSupersetOf({"Coordinated Areas", "Service Area Table", "Data Modem Configuration 3",
                                     "Service Area Bounds 3", "Data Modem Configuration 7", "Service Area Bounds 7"}));
  EXPECT_EQ(CXferProgress::highestShare(), 1000);
}

INSTANTIATE_TEST_SUITE_P(transports, cfgedit_transport, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ferrycast2" : "tcp"; });

TEST_F(cfgedit, refusals_end_in_their_boxes_and_change_nothing) {
  auto& document = frame->document();
  reach_unit(false);
  document.add_service_area();
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  frame->onCommand(upload);
  ASSERT_EQ(CMessageBox::asked().size(), 1u);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occurred");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "service bounds not found for specified service area");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Critical);

  // Cancel at the save prompt stops a download before anything changes.
  CMessageBox::setNextAnswer(QMessageBox::Cancel);
  frame->onCommand(download);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Configuration Changed!");
  // The area went straight into the document, so the list would show it only after a refill. No
  // rows here, beside one area in the document, means that the download stopped before that point.
  EXPECT_EQ(frame->list()->rowCount(), 0) << "the list was not filled again";
  EXPECT_EQ(document.read_service_areas().size(), 1u);
  EXPECT_EQ(frame->windowTitle(), "Tarv Configuration Editor");
  // The record was not reset since SetUp, so this covers the refused upload as well as the
  // cancelled download: neither got as far as a progress label.
  EXPECT_TRUE(CXferProgress::shownLabels().isEmpty());

  // An application package the unit cannot unpack.
  const std::string app = tmp.dir().write("broken.app", "not a package");
  // The file name and the answer to the error box are both queued before the command, which asks
  // for them while it runs.
  CFileDialog::setNextFileName(QString::fromStdString(app));
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  frame->onCommand(32803);
  EXPECT_EQ(CFileDialog::lastAsked()->filter, "Application Code files (*.app)");
  EXPECT_EQ(CFileDialog::lastAsked()->defaultSuffix, "app");
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occurred");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "unable to read all data required!") << "the unit's own text";
  EXPECT_THAT(CXferProgress::shownLabels(), Contains("Uploading Application Code"));
}

TEST_F(cfgedit, logs_come_down_through_their_dialogs_and_the_event_log_is_cleared) {
  reach_unit(false);
  struct log_case {
    int command;
    const char* caption;
    const char* header_start;
  };
  const log_case cases[] = {{32808, "Downloading Event Log", "Time/Date, Severity Level, Category, Description"},
                            {32807, "Downloading Tracking Log", "Time/Date, Longitude, Latitude"}};
  for (const auto& c : cases) {
    // Named after the command, as in 32808.csv, so that the second case cannot find the header
    // written by the first.
    const std::string csv = tmp.dir().file(std::to_string(c.command) + ".csv");
    CFileDialog::setNextFileName(QString::fromStdString(csv));
    QString caption;
    QString status;
    whenModal<CLogDownloadProgressDlg>([&](CLogDownloadProgressDlg* dialog) {
      caption = dialog->findChild<QLabel*>("caption")->text();
      auto* button = dialog->findChild<QPushButton*>("button");
      // qWaitFor keeps handling events while it waits, so the dialog can go on and finish. The
      // status is read only afterwards, and the click on Close ends the dialog.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->running(); }, 10000));
      status = dialog->findChild<QLabel*>("status")->text();
      EXPECT_EQ(button->text(), "Close");
      QTest::mouseClick(button, Qt::LeftButton);
    });
    frame->onCommand(c.command);
    EXPECT_EQ(CFileDialog::lastAsked()->filter, "Comma Seperated Value files (*.csv)");
    EXPECT_EQ(CFileDialog::lastAsked()->defaultSuffix, "csv");
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(status, "Operation Completed Successfully");
    EXPECT_THAT(read_file(csv), testing::StartsWith(c.header_start));
  }

  CMessageBox::setNextAnswer(QMessageBox::No);
  frame->onCommand(32818);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Clear Event Log");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "Do you want to delete all entries in the TARV System Event Log ?");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Warning);
  // Clearing leaves exactly one entry, the one that records the clearing. After No the log must
  // not look like that; after Yes it must, and the unit is polled until it does.
  EXPECT_NE(the_unit->event_texts(), std::vector<std::string>{"Clear Event Log command invoked."});
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  frame->onCommand(32818);
  EXPECT_TRUE(eventually(
      [&] { return the_unit->event_texts() == std::vector<std::string>{"Clear Event Log command invoked."}; }));
}

}  // namespace
