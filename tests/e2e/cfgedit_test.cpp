// TarvCfgEdit's window against the real tarvd as a sandboxed unit: a
// configuration goes up by the Upload command and comes back into a new
// document by Download (asking for the unit's address first), over the TCP
// stream service and over the file transfer, with the progress window on
// screen; refusals end in their boxes; both logs come down through their
// dialogs and the event log is cleared. Edits made in the editing dialogs
// survive a save, an upload and a download back, and the map shows where
// the unit's antenna controller (the Orbit simulator) puts the vessel.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/mcmd/catalogue.h"
#include "common/mcmd/ports.h"
#include "common/net/socket.h"
#include "common/qt/CFileDialog.h"
#include "common/qt/CMessageBox.h"
#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/exchange/modem_config_text.h"
#include "editor/exchange/service_area_table.h"
#include "editor/transfer/unit_position.h"
#include "editor/ui/CCoordinatedAreasDlg.h"
#include "editor/ui/CFrequencyConverterDlg.h"
#include "editor/ui/CLogDownloadProgressDlg.h"
#include "editor/ui/CMainFrame.h"
#include "editor/ui/CModemConfigDlgBase.h"
#include "editor/ui/COptionalSettings.h"
#include "editor/ui/CPropertiesDlg.h"
#include "editor/ui/CServiceBoundsDlg.h"
#include "editor/ui/CWorldMapView.h"
#include "editor/ui/CXferProgress.h"
#include "tests/support/acu_simulator.h"
#include "tests/support/eventually.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/qt_modal.h"
#include "tests/support/unit_harness.h"

namespace {

namespace code = kvnd::multicommand::code;

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::Contains;
using testing::ElementsAre;

// The tests hand command numbers straight to CMainFrame::onCommand instead of clicking menus;
// these two recur, the others stand as literals at their calls. A call returns only when the
// command and its dialogs are through, so queue box answers, file names and whenModal handlers
// before it.
constexpr int upload = 32780;
constexpr int download = 32779;

// Areas 3 and 7 with modem configurations, a converter profile, service
// bounds and one coordinated area.
void fill(editor::tarv_document& document) {
  // Angles are in millionths of a degree, west negative: -97000000 is the satellite at 97.0 W that
  // the list later shows. The doubled backslashes put a literal \n into the table text, and the
  // reader turns it into a line break within the options of area 7.
  std::istringstream table(
      "#sam2\n"
      "3,0,1450000000,250000,-97000000,0,1,\"Atlantic West\",\"\",2\n"
      "7,0,1750000000,500000,15000000,0,2,\"Europe East\",\"rxPol=Co\\nlnbVolt=18\\n\",2\n");
  editor::read_service_area_table(document, table);
  // Area 3 gets sections for types -1 and 1 and area 7 only one for type 2. The gaps are relied
  // on: the check before an upload must have something to find, such as the missing MDX80
  // configuration of area 3.
  std::istringstream modem3("#ModemType:-1\nSK_REG_EXTRA#C1=C104F830\n#ModemType:1\nSERVICE_AREA_ID=3\n");
  editor::read_modem_config_text(document, 3, modem3);
  std::istringstream modem7("#ModemType:2\nMODCOD=7\n");
  editor::read_modem_config_text(document, 7, modem7);
  for (const std::int64_t id : {3, 7}) {
    kvnd::geo::bound_record bound;
    bound.id = static_cast<std::uint32_t>(id);
    bound.name = "bound " + std::to_string(id);
    // Longitude comes first, so this is the box from 10 W to 10 E and 40 N to 60 N. Seen from
    // there a satellite at 97 W is at least 87 degrees of longitude away and below the horizon,
    // which the check reports for area 3; the one of area 7, at 15 E, is in view. The ring is left
    // open, without repeating its first vertex.
    bound.vertices = {{-10000000, 40000000}, {10000000, 40000000}, {10000000, 60000000}, {-10000000, 60000000}};
    document.put_service_bounds(id, editor::encode_service_bounds({bound}));
  }
  kvnd::geo::coordinated_area_record area;
  area.id = 11;
  // The distance edit in the dialog test starts from this value and must end at a different one,
  // 25.5.
  area.shoreline_km = 12.5;
  area.vertices = {{-5000000, 50000000}, {-4000000, 50000000}, {-4000000, 51000000}};
  document.put_coordinated_areas(editor::encode_coordinated_areas({area}));
}

// Modem configurations are compared in their exported text form, so one string shows whether every
// section of an area came through a round trip.
std::string modem_text(editor::tarv_document& document, std::int64_t id) {
  std::ostringstream out;
  editor::write_modem_config_text(document, id, out);
  return out.str();
}

// One unit serves all tests of a suite, while the window and the temporary directory are new for
// each test. What a test uploads, logs or configures on the unit is therefore still there for the
// next one, and a test that waits for a change must first make sure that the old state cannot pass
// for it.
class cfgedit : public testing::Test {
 protected:
  // GoogleTest runs this pair once for each suite, so cfgedit and the parameterised suite derived
  // from it each get their own unit through the same static pointer. Both transports run in one
  // suite and share a unit.
  static void SetUpTestSuite() { the_unit = new unit(); }
  static void TearDownTestSuite() {
    delete the_unit;
    the_unit = nullptr;
  }

  void SetUp() override {
    QCoreApplication::setOrganizationName("TARV");
    QCoreApplication::setApplicationName("TarvCfgEdit");
    // This has to come before the window is made: QSettings applies a new path only to objects
    // created afterwards, and a window made earlier would read and write the settings of the user
    // running the test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(tmp.dir().file("settings")));
    // Boxes, file dialogs and progress windows keep their records and queued answers in static
    // state, which would otherwise leak from one test into the next.
    CMessageBox::reset();
    CMessageBox::setAnswersRequired(true);
    CFileDialog::reset();
    CXferProgress::reset();
    frame = std::make_unique<CMainFrame>();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }

  void TearDown() override {
    // A box that no test foresaw fails the test that raised it, and the message carries the box's
    // title and text.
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
    // Address and transport are properties of the document, not of the window, so they go when New
    // replaces the document and must be set again. A wan-enable of 1 picks the file transfer, 0
    // the TCP stream.
    auto& document = frame->document();
    document.put_int_property("address", unit_address().value());
    document.put_int_property("wan-enable", wide_area ? 1 : 0);
    document.put_int_property("wan-rate", 20000);
  }

  static net::ipv4 unit_address() { return the_unit->address(); }

  // The unit has taken the upload once its last file is in place.
  bool applied(const editor::bytes& bounds7) {
    // Comparing the whole contents, not just looking for the file, keeps a half-written file or
    // the bounds of an earlier upload from counting as applied.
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

// The parameter goes to reach_unit as it is: false runs the test over TCP, true over the file
// transfer.
class cfgedit_transport : public cfgedit, public testing::WithParamInterface<bool> {};

TEST_P(cfgedit_transport, upload_then_download_into_a_new_document) {
  auto& document = frame->document();
  fill(document);
  reach_unit(GetParam());
  // The other transport uploads the same bytes to the same unit. With its file left in place,
  // applied() would be true at once and the wait below would prove nothing.
  std::filesystem::remove(the_unit->state().file("db/service-bounds-7"));
  // The check before the upload finds what an MDX50 or MDX80 unit would
  // refuse, and a satellite below the horizon; the operator goes on.
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  frame->onCommand(upload);
  ASSERT_EQ(CMessageBox::asked().size(), 1u) << last_box();
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Configuration Check");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Warning);
  EXPECT_EQ(CMessageBox::lastAsked()->buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_THAT(CMessageBox::lastAsked()->text.toStdString(),
              testing::HasSubstr("\nmodem: service area 3 (Atlantic West): has no MDX80 modem configuration\n"));
  EXPECT_THAT(CMessageBox::lastAsked()->text.toStdString(),
              testing::HasSubstr("\nelevation: service area 3 (Atlantic West), bound 3 (bound 3): the satellite at "
                                 "97.0 W is "));
  // Forgetting the check's box here lets the later count of exactly one box stand for the save
  // prompt alone.
  CMessageBox::reset();
  CMessageBox::setAnswersRequired(true);
  // The return of onCommand only means that the editor has finished sending; the unit puts the
  // files in place in its own time, so this is polled.
  ASSERT_TRUE(eventually([&] { return applied(document.get_service_bounds(7)); }, 10s));
  // The window came up at once, before the version query, and went.
  ASSERT_FALSE(CXferProgress::shownLabels().isEmpty());
  // The labels are recorded as they are shown, so they can still be read after the window has
  // gone.
  EXPECT_EQ(CXferProgress::shownLabels().front(), "initializing");
  EXPECT_FALSE(CXferProgress::onScreen());
  // Two files are common to the whole configuration, the coordinated areas and the service area
  // table, and each area adds its modem configuration and its bounds: 2 + 2 * 2 = 6.
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(),
            "Upload to " + unit_address().to_string() + " completed: 6 files");
  EXPECT_THAT(CXferProgress::shownLabels(), Contains("compressing"));
  EXPECT_THAT(CXferProgress::shownLabels(), Contains("Uploading Configuration Database"));
  EXPECT_EQ(CXferProgress::highestShare(), 1000);
  // The expected values are copied out now, because New discards the document they come from.
  const auto sent_rows = document.read_service_areas();
  const std::string sent_modem3 = modem_text(document, 3);
  const auto sent_bounds7 = document.get_service_bounds(7);
  const auto sent_areas = document.get_coordinated_areas();

  // A new document knows no unit: Download asks for its address first.
  CMessageBox::setNextAnswer(QMessageBox::No);
  // New finds unsaved changes and asks about saving; the No queued above answers it.
  frame->onCommand(57600);
  // From here on the recorded labels and the highest share belong to the download alone, not to
  // the upload before it.
  CXferProgress::reset();
  bool asked_address = false;
  // The dialog runs inside the onCommand call below, which cannot return until the handler accepts
  // it. The flag is needed because a handler that was never called would otherwise go unnoticed.
  whenModal<CPropertiesDlg>([&](CPropertiesDlg* dialog) {
    asked_address = true;
    QTest::keyClicks(dialog->findChild<QLineEdit*>("address"), QString::fromStdString(unit_address().to_string()));
    dialog->accept();
  });
  frame->onCommand(download);
  EXPECT_TRUE(asked_address);
  EXPECT_TRUE(CMessageBox::asked().size() == 1) << last_box();  // the save prompt of New only

  // The document is fetched from the frame again after New and Download, so that the comparison is
  // with what the window now holds.
  auto& back = frame->document();
  EXPECT_EQ(back.read_service_areas(), sent_rows);
  EXPECT_EQ(modem_text(back, 3), sent_modem3);
  EXPECT_EQ(back.get_service_bounds(7), sent_bounds7);
  EXPECT_EQ(back.get_coordinated_areas(), sent_areas);
  ASSERT_EQ(frame->list()->rowCount(), 2);
  EXPECT_EQ(frame->list()->item(0, 0)->text(), "97.0\u00B0W");
  EXPECT_EQ(frame->list()->item(1, 4)->text(), "Europe East");
  // The list shows each line break of the options as a space, so the two breaks in the options of
  // area 7 give one space in the middle and one at the end.
  EXPECT_EQ(frame->list()->item(1, 6)->text(), "rxPol=Co lnbVolt=18 ");
  EXPECT_EQ(frame->windowTitle(),
            QString::fromStdString("Tarv Configuration Editor - (" + unit_address().to_string() + ")"));
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(),
            "Download from " + unit_address().to_string() + " completed: 6 files");
  EXPECT_EQ(CXferProgress::shownLabels().front(), "initializing");
  EXPECT_THAT(CXferProgress::shownLabels(),
              testing::IsSupersetOf({"Coordinated Areas", "Service Area Table", "Data Modem Configuration 3",
                                     "Service Area Bounds 3", "Data Modem Configuration 7", "Service Area Bounds 7"}));
  EXPECT_EQ(CXferProgress::highestShare(), 1000);
}

// The generator turns the parameter into the test's name suffix, so a failure names the transport
// instead of an index.
INSTANTIATE_TEST_SUITE_P(transports, cfgedit_transport, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ferrycast2" : "tcp"; });

// A unit at 127.0.0.1 that answers the version query as no TARV unit
// does, noting whether a progress window was on screen when the query came.
class version_refuser {
 public:
  // The socket is bound before the thread starts, and so before the constructor returns: a query
  // sent right afterwards finds the port open.
  version_refuser() {
    socket_.open();
    socket_.bind({net::ipv4::loopback(), kvnd::multicommand::command_port});
    thread_ = std::thread([this] { serve(); });
  }
  // The join keeps the socket and the flag alive until serve() is done. It ends within about ten
  // seconds even if no query comes, because serve() gives up waiting then.
  ~version_refuser() { thread_.join(); }
  // The flag is -1 until a query arrives, then 0 or 1. An empty result thus means that nobody
  // asked, which is a different failure from a query sent without a window. It is atomic because
  // the serving thread writes it while the test reads it.
  std::optional<bool> window_up() const {
    return window_up_.load() < 0 ? std::nullopt : std::optional(window_up_ == 1);
  }

 private:
  void serve() {
    if (!socket_.wait_readable(10000)) return;
    std::uint8_t request[1500];
    net::endpoint from;
    socket_.receive_from(request, from);
    // The window is looked at before the reply goes out, since the reply makes the upload fail and
    // takes the window down.
    window_up_ = CXferProgress::onScreen() ? 1 : 0;
    // Both results begin with 0x81: command 200 unknown, and 24 no TARV's.
    const std::uint8_t reply[] = {request[0], 0x44, 2, 0, 1, 0x81, 0, 1, 0x81};
    // The reply repeats the first byte of the request and then carries two results of one byte,
    // each behind its two-byte length of 1.
    socket_.send_to(reply, from);
  }

  net::udp_socket socket_;
  std::atomic<int> window_up_{-1};
  std::thread thread_;
};

TEST_F(cfgedit, the_progress_window_is_up_and_modeless_during_the_version_query) {
  auto& document = frame->document();
  fill(document);
  document.put_int_property("address", net::ipv4::loopback().value());
  document.put_int_property("wan-enable", 0);
  // It has to be listening before the upload command is given. It takes the place of the sandboxed
  // unit, which is why the address above is loopback and reach_unit is not used.
  const version_refuser refuser;
  CMessageBox::setNextAnswer(QMessageBox::Yes);  // the configuration check
  // The second answer is for the error box that ends the failed upload. Answers are used in the
  // order they were queued.
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  // Looks at the windows whenever the transfer lets events through.
  // Meanwhile the main window takes no command and no edit.
  std::optional<bool> modeless;
  bool inert = true;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      // Other top-level windows, the main window among them, are passed over. If the progress
      // window is never seen, modeless stays empty and the expectation below fails, so a timer
      // that never fired cannot pass.
      if (qobject_cast<CXferProgress*>(window) == nullptr || !window->isVisible()) continue;
      modeless = window->windowModality() == Qt::NonModal;
      // The value only ever goes from true to false, so a single look that finds the list or the
      // menu bar enabled fails the test.
      inert = inert && !frame->list()->isEnabled() && !frame->menuBar()->isEnabled();
      // This call goes past the disabled menu bar, so the command handler itself has to turn the
      // command away.
      frame->onCommand(32774);  // Insert
    }
  });
  // A timer of interval 0 fires each time events are processed. The upload runs inside onCommand,
  // so it fires only where the transfer lets events through.
  look.start(0);
  const int rows = frame->list()->rowCount();
  frame->onCommand(upload);
  look.stop();
  EXPECT_EQ(refuser.window_up(), std::optional(true));
  EXPECT_EQ(modeless, std::optional(true));
  EXPECT_TRUE(inert);
  EXPECT_EQ(frame->list()->rowCount(), rows) << "no row was inserted during the transfer";
  EXPECT_TRUE(frame->list()->isEnabled());
  // The upload ends at the version query, so no label of a later stage may appear.
  EXPECT_EQ(CXferProgress::shownLabels(), QStringList{"initializing"});
  ASSERT_EQ(CMessageBox::asked().size(), 2u) << last_box();
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occurred");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "127.0.0.1 is not a TARV device.");
  EXPECT_EQ(frame->statusBar()->currentMessage(), "Upload to 127.0.0.1 failed: 127.0.0.1 is not a TARV device.");
  EXPECT_FALSE(CXferProgress::onScreen());
}

TEST_F(cfgedit, refusals_end_in_their_boxes_and_change_nothing) {
  auto& document = frame->document();
  reach_unit(false);
  // The area is added to the document directly, not through the window. It gets id 1 and no
  // bounds, which is what the check and the upload complain about, and the list still has no row
  // for it.
  document.add_service_area();
  // Declined at the check, nothing goes out; taken, the upload fails as
  // the check said it would.
  CMessageBox::setNextAnswer(QMessageBox::No);
  frame->onCommand(upload);
  ASSERT_EQ(CMessageBox::asked().size(), 1u);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Configuration Check");
  EXPECT_THAT(CMessageBox::lastAsked()->text.toStdString(),
              testing::HasSubstr("unreadable: service area 1: has no service bounds: an upload fails"));
  EXPECT_TRUE(CXferProgress::shownLabels().isEmpty());
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  frame->onCommand(upload);
  // One box from the declined attempt, then the check and the error of the second: 1 + 2 = 3.
  ASSERT_EQ(CMessageBox::asked().size(), 3u);
  EXPECT_EQ(CMessageBox::asked()[1].title, "Configuration Check");
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occurred");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "service bounds not found for specified service area");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Critical);
  EXPECT_EQ(CXferProgress::shownLabels(), QStringList{"initializing"}) << "up from the start, until the failure";
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(),
            "Upload to " + unit_address().to_string() + " failed: service bounds not found for specified service area");
  CXferProgress::reset();

  // Cancel at the save prompt stops a download before anything changes.
  CMessageBox::setNextAnswer(QMessageBox::Cancel);
  frame->onCommand(download);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Configuration Changed!");
  // The document holds one area that the list was never told about. A refresh would bring the
  // count to 1, so 0 shows that the download stopped before it touched the window.
  EXPECT_EQ(frame->list()->rowCount(), 0) << "the list was not filled again";
  EXPECT_EQ(document.read_service_areas().size(), 1u);
  EXPECT_EQ(frame->windowTitle(), "Tarv Configuration Editor");
  EXPECT_TRUE(CXferProgress::shownLabels().isEmpty()) << "its window shows only once the questions are answered";
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(),
            "Download from " + unit_address().to_string() + " cancelled");

  // An application package the unit cannot unpack: as a header, its text
  // states a dictionary of 1.5 GiB.
  const std::string app = tmp.dir().write("broken.app", "not a package");
  // Read as an LZMA header, the 'n' is the properties byte and the next four characters, "ot a",
  // are the little-endian dictionary size 0x6120746F, about 1.63 billion bytes. Another text may
  // state a size that can be allocated and would then fail with a different message.
  CFileDialog::setNextFileName(QString::fromStdString(app));
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  frame->onCommand(32803);
  EXPECT_EQ(CFileDialog::lastAsked()->filter, "Application Code files (*.app)");
  EXPECT_EQ(CFileDialog::lastAsked()->defaultSuffix, "app");
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occurred");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "unable to allocate buffers for lzma decompress") << "the unit's own text";
  EXPECT_EQ(CXferProgress::shownLabels().front(), "initializing");
  EXPECT_THAT(CXferProgress::shownLabels(), Contains("Uploading Application Code"));
  EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(),
            "Application code upload to " + unit_address().to_string() +
                " failed: unable to allocate buffers for lzma decompress");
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
    // The command number in the name keeps the two logs in separate files, so the second check
    // cannot read the first log.
    const std::string csv = tmp.dir().file(std::to_string(c.command) + ".csv");
    CFileDialog::setNextFileName(QString::fromStdString(csv));
    QString caption;
    QString status;
    whenModal<CLogDownloadProgressDlg>([&](CLogDownloadProgressDlg* dialog) {
      caption = dialog->findChild<QLabel*>("caption")->text();
      auto* button = dialog->findChild<QPushButton*>("button");
      // The wait processes events, so the download goes on while the handler is running. Status
      // and button text are read only after it, when they show the outcome.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->running(); }, 10000));
      status = dialog->findChild<QLabel*>("status")->text();
      EXPECT_EQ(button->text(), "Close");
      // Closing the dialog is what lets the onCommand call below return; caption and status are
      // copied out first because the checks come after that.
      QTest::mouseClick(button, Qt::LeftButton);
    });
    frame->onCommand(c.command);
    EXPECT_EQ(CFileDialog::lastAsked()->filter, "Comma Seperated Value files (*.csv)");
    EXPECT_EQ(CFileDialog::lastAsked()->defaultSuffix, "csv");
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(status, "Operation Completed Successfully");
    // Only the column header is compared, since the entries depend on what the unit has done so
    // far.
    EXPECT_THAT(read_file(csv), testing::StartsWith(c.header_start));
  }

  CMessageBox::setNextAnswer(QMessageBox::No);
  frame->onCommand(32818);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Clear Event Log");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "Do you want to delete all entries in the TARV System Event Log ?");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Warning);
  // A cleared log would hold just this one entry, so any other content shows that No left the log
  // alone.
  EXPECT_NE(the_unit->event_texts(), std::vector<std::string>{"Clear Event Log command invoked."});
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  frame->onCommand(32818);
  // Clearing writes an event of its own, so a cleared log is not empty but holds exactly this
  // entry.
  EXPECT_TRUE(eventually(
      [&] { return the_unit->event_texts() == std::vector<std::string>{"Clear Event Log command invoked."}; }));
}

// ---- the editing dialogs ----

bytes u32(std::uint32_t v) {
  // The highest byte goes first: 3 becomes 00 00 00 03. The casts are needed because a braced list
  // does not accept narrowing conversions.
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
// "AL-7X" becomes 00 00 00 05 followed by its five characters, and an empty string just four zero
// bytes, which is the reply expected when the unit takes a setting.
bytes with_length(const std::string& s) { return u32(static_cast<std::uint32_t>(s.size())) + text(s); }

// A click on a check box's or radio button's indicator.
void tick(QAbstractButton* box) {
  ASSERT_NE(box, nullptr);
  // Without a position the click would go to the middle of the widget, which on a box stretched by
  // its layout can lie beyond the indicator and its label and change nothing.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

QLineEdit* line(QWidget* parent, const char* name) {
  auto* found = parent->findChild<QLineEdit*>(name);
  if (found == nullptr) ADD_FAILURE() << "no " << name;
  return found;
}

void screenshot(QWidget* widget, const QString& name) {
  // QStringLiteral needs a string literal, so the build has to define the directory as a quoted
  // string.
  const QString dir = QStringLiteral(TARV_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  EXPECT_TRUE(widget->grab().save(dir + "/TarvCfgEdit-" + name + ".png")) << name.toStdString();
}

// OK; a dialog that stays open on a finding is cancelled, and the finding
// reported.
void close(QDialog* dialog) {
  // A dialog that refuses its input stays visible after accept(). It must then be rejected, or its
  // modal loop would go on and the onCommand call that opened it would never return.
  dialog->accept();
  if (dialog->isVisible()) {
    const auto box = CMessageBox::lastAsked();
    ADD_FAILURE() << dialog->windowTitle().toStdString()
                  << " stayed open: " << (box ? (box->title + " | " + box->text).toStdString() : "no box");
    dialog->reject();
  }
}

TEST_F(cfgedit, dialog_edits_survive_a_save_an_upload_and_a_download) {
  // The unit's antenna controller reports a vessel lying still west of
  // Portugal, heading east.
  std::optional<acu_simulator> orbit;
  // The optional lets the test destroy the simulator near its end and so silence the controller.
  // With speed 0 the position stays at the start of the route, 38.5 and -12.25, so the map's
  // values can be compared exactly. It listens on any address because the unit reaches it through
  // peer_address().
  orbit.emplace(
      TARV_ORBIT_SIM,
      std::vector<std::string>{"--inertial-time", "0", "--route", "38.5,-12.25", "--speed", "0", "--heading", "90"},
      net::ipv4::any());
  const std::string acu =
      "tcp " + the_unit->peer_address().to_string() + " " + std::to_string(orbit->endpoint().port) + " 200";
  ASSERT_EQ(the_unit->call(code::set_acu_configuration, with_length("AL-7X") + with_length(acu) + u32(3) + u32(1)),
            with_length(""));
  ASSERT_TRUE(eventually(
      [] {
        try {
          // A query that throws counts as not ready yet and is tried again until the time is up.
          return editor::query_vessel_position(unit_address(), false).has_value();
        } catch (const std::exception&) {
          return false;
        }
      },
      15s))
      << "the unit polls its antenna controller";

  auto& document = frame->document();
  fill(document);
  reach_unit(false);
  // Saved once and opened, so that the list shows the areas.
  const std::string start = tmp.dir().file("start.tarv-config");
  // fill() wrote to the document behind the window's back. Saving and opening makes the list load
  // the areas, and gives the document a file name that the later save uses without asking.
  CFileDialog::setNextFileName(QString::fromStdString(start));
  frame->onCommand(57603);
  CFileDialog::setNextFileName(QString::fromStdString(start));
  frame->onCommand(57601);
  ASSERT_EQ(frame->list()->rowCount(), 2);
  // The commands below work on the selected row, so an earlier selection is dropped first.
  const auto select = [this](int row) {
    frame->list()->clearSelection();
    frame->list()->selectRow(row);
  };

  // Area 3: the MDX30 page enabled and filled in.
  select(0);
  whenModal<CModemConfigDlgBase>([](CModemConfigDlgBase* dialog) {
    // The MDX50 page of the stored content goes; the MDX30 page is made.
    dialog->selectModel(1);
    // A click toggles the box, so its state is checked first; an unconditional click could switch
    // on the page that is meant to go.
    if (dialog->enableBox()->isChecked()) tick(dialog->enableBox());
    dialog->selectModel(0);
    if (!dialog->enableBox()->isChecked()) tick(dialog->enableBox());
    QWidget* page = dialog->currentPage();
    line(page, "txFrequency")->setText("14250");
    line(page, "rxFrequency")->setText("11700");
    line(page, "txDataRate")->setText("2048");
    line(page, "stdmaMulticast")->setText("239.0.0.1");
    line(page, "managementMulticast")->setText("239.0.0.2");
    close(dialog);
  });
  frame->onCommand(32789);
  EXPECT_TRUE(CMessageBox::asked().empty()) << last_box();
  const std::string modem3 = modem_text(document, 3);
  EXPECT_THAT(modem3, testing::HasSubstr("SKHS_TX_FREQ#0 = 14250\n"));
  EXPECT_THAT(modem3, testing::HasSubstr("SKHS_RX_FREQ#0 = 11700\n"));

  // Area 7: Orbit optional settings, a converter profile, and a bound taken
  // from a KML polygon across the antimeridian, with the vessel on the map.
  select(1);
  whenModal<COptionalSettings>([](COptionalSettings* dialog) {
    for (const char* name : {"orbit", "volts18", "toneOn", "coPol"}) tick(dialog->findChild<QRadioButton*>(name));
    close(dialog);
  });
  frame->onCommand(32825);
  // The new choice replaces the old options text as a whole; nothing of rxPol or lnbVolt remains.
  EXPECT_EQ(frame->list()->item(1, 6)->text(), "lnbv=co1722");

  whenModal<CFrequencyConverterDlg>([](CFrequencyConverterDlg* dialog) {
    auto* enabled = dialog->findChild<QCheckBox*>("upEnabled");
    if (enabled != nullptr && !enabled->isChecked()) tick(enabled);
    line(dialog, "upBandwidth")->setText("36 MHz");
    close(dialog);
  });
  frame->onCommand(32823);
  // The unit typed with the number is applied: 36 MHz is stored as 36000000.
  EXPECT_EQ(document.get_converter(7).up.bandwidth, 36000000u);

  const std::string kml = tmp.dir().write(
      "date-line.kml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
      "<Placemark><name>Fiji</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
      "179,-17,0 181.5,-17,0 181.5,-16,0 179,-16.25,0 179,-17,0"
      "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>\n");
  std::optional<editor::vessel_position> seen;
  whenModal<CServiceBoundsDlg>([&](CServiceBoundsDlg* dialog) {
    CWorldMapView* map = dialog->map();
    EXPECT_TRUE(QTest::qWaitFor([map] { return map->vesselNote().startsWith("Vessel at"); }, 10000))
        << map->vesselNote().toStdString();
    // The vessel is copied out while the map exists; the checks come after the dialog has closed.
    seen = map->vessel();
    screenshot(dialog, "service-bounds-vessel");
    // The import goes to the selected bound and replaces its outline, which is why exactly one
    // bound is expected afterwards.
    dialog->selectRow(0);
    CFileDialog::setNextFileName(QString::fromStdString(kml));
    QTest::mouseClick(dialog->findChild<QPushButton*>("importKml"), Qt::LeftButton);
    close(dialog);
  });
  frame->onCommand(32788);
  EXPECT_TRUE(CMessageBox::asked().empty()) << last_box();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->latitude, 38500000);
  EXPECT_EQ(seen->longitude, -12250000);
  EXPECT_TRUE(seen->current);
  // Longitudes past the date line are kept running on: 181.5 stays 181500000 and is not wrapped to
  // -178500000, which would stretch the outline round the globe. The repeated closing vertex of
  // the KML ring is kept too, which makes five vertices.
  const kvnd::geo::vertex_list across{{179000000, -17000000},
                                      {181500000, -17000000},
                                      {181500000, -16000000},
                                      {179000000, -16250000},
                                      {179000000, -17000000}};
  auto bounds7 = editor::decode_service_bounds(document.get_service_bounds(7));
  ASSERT_EQ(bounds7.size(), 1u);
  EXPECT_EQ(bounds7[0].vertices, across);

  // The coordinated area's shoreline distance, edited in its cell.
  whenModal<CCoordinatedAreasDlg>([](CCoordinatedAreasDlg* dialog) {
    CCustomListViewCtrl* list = dialog->list();
    ASSERT_TRUE(list->editLabel(0, 2));
    QLineEdit* editor = list->textEditor().widget();
    // Selecting everything first makes the typed text replace the old distance instead of being
    // added to it; Return then commits the cell before the dialog is closed.
    editor->selectAll();
    QTest::keyClicks(editor, "25.5");
    QTest::keyClick(editor, Qt::Key_Return);
    close(dialog);
  });
  frame->onCommand(32806);
  auto areas = editor::decode_coordinated_areas(document.get_coordinated_areas());
  ASSERT_EQ(areas.size(), 1u);
  // 25.5 has an exact binary form, so comparing for equality is sound here and again after the
  // round trip.
  EXPECT_EQ(areas[0].shoreline_km, 25.5);

  // Saved into its file, and opened again from it.
  const std::size_t names_asked = CFileDialog::asked().size();
  frame->onCommand(57603);
  EXPECT_EQ(CFileDialog::asked().size(), names_asked) << "the document has its name";
  frame->onCommand(57600);
  CFileDialog::setNextFileName(QString::fromStdString(start));
  frame->onCommand(57601);
  // New asks nothing this time, because the save has just left no unsaved changes.
  EXPECT_TRUE(CMessageBox::asked().empty()) << last_box();
  auto& saved = frame->document();
  ASSERT_EQ(saved.read_service_areas().size(), 2u);
  EXPECT_EQ(modem_text(saved, 3), modem3);
  EXPECT_EQ(saved.read_service_areas()[1].options, "lnbv=co1722");
  EXPECT_EQ(saved.get_converter(7).up.bandwidth, 36000000u);
  EXPECT_EQ(editor::decode_service_bounds(saved.get_service_bounds(7))[0].vertices, across);
  const auto sent_rows = saved.read_service_areas();
  const auto sent_bounds7 = saved.get_service_bounds(7);
  const auto sent_areas = saved.get_coordinated_areas();

  // Up to the unit, and down into a new document.
  std::filesystem::remove(the_unit->state().file("db/service-bounds-7"));
  // The check before the upload finds what the fixture leaves out (other
  // models' modem chunks, satellites below the horizon); the operator goes on.
  CMessageBox::clearLastAsked();
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  frame->onCommand(upload);
  ASSERT_TRUE(CMessageBox::lastAsked().has_value());
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Configuration Check");
  ASSERT_TRUE(eventually([&] { return applied(sent_bounds7); }, 10s));
  CMessageBox::clearLastAsked();
  // The save prompt comes only for a changed document. An answer queued without need would be left
  // over and taken by some later box.
  if (frame->document().dirty()) CMessageBox::setNextAnswer(QMessageBox::No);
  frame->onCommand(57600);
  // With the address set beforehand, Download has no need to open the properties dialog, for which
  // no handler is waiting here.
  frame->document().put_int_property("address", unit_address().value());
  frame->onCommand(download);
  EXPECT_TRUE(CMessageBox::asked().empty() || CMessageBox::lastAsked()->title == "Configuration Changed!")
      << last_box();
  auto& back = frame->document();
  EXPECT_EQ(back.read_service_areas(), sent_rows);
  EXPECT_EQ(modem_text(back, 3), modem3);
  EXPECT_EQ(back.get_service_bounds(7), sent_bounds7);
  EXPECT_EQ(editor::decode_service_bounds(back.get_service_bounds(7))[0].vertices, across);
  EXPECT_EQ(back.get_coordinated_areas(), sent_areas);
  EXPECT_EQ(editor::decode_coordinated_areas(back.get_coordinated_areas())[0].shoreline_km, 25.5);
  ASSERT_EQ(frame->list()->rowCount(), 2);
  EXPECT_EQ(frame->list()->item(1, 6)->text(), "lnbv=co1722");

  // The controller goes quiet: the map keeps the last position, marked as
  // such.
  orbit.reset();
  ASSERT_TRUE(eventually(
      [] {
        try {
          const auto position = editor::query_vessel_position(unit_address(), false);
          // Both halves matter: the unit must still report a position, but no longer as a current
          // one.
          return position && !position->current;
        } catch (const std::exception&) {
          return false;
        }
      },
      15s))
      << "the unit notices the silence";
  // The download filled the list again, so the row has to be selected anew before the bounds
  // dialog is opened.
  frame->list()->clearSelection();
  frame->list()->selectRow(1);
  std::optional<editor::vessel_position> last;
  QString note;
  whenModal<CServiceBoundsDlg>([&](CServiceBoundsDlg* dialog) {
    CWorldMapView* map = dialog->map();
    EXPECT_TRUE(QTest::qWaitFor([map] { return map->vesselNote().startsWith("Vessel at"); }, 10000));
    last = map->vessel();
    note = map->vesselNote();
    // This visit only looks at the map, so the dialog is left without taking anything over.
    dialog->reject();
  });
  frame->onCommand(32788);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->latitude, 38500000);
  EXPECT_EQ(last->longitude, -12250000);
  EXPECT_FALSE(last->current);
  EXPECT_TRUE(note.endsWith(", last known)")) << note.toStdString();
}

TEST_F(cfgedit, the_vessel_mark_follows_the_vessel_while_the_map_stays_open) {
  // A vessel sailing north at a nautical mile a second.
  acu_simulator orbit(TARV_ORBIT_SIM,
                      std::vector<std::string>{"--inertial-time", "0", "--route", "38.5,-12.25;60,-12.25", "--speed",
                                               "3600", "--no-loop"},
                      net::ipv4::any());
  const std::string acu =
      "tcp " + the_unit->peer_address().to_string() + " " + std::to_string(orbit.endpoint().port) + " 200";
  ASSERT_EQ(the_unit->call(code::set_acu_configuration, with_length("AL-7X") + with_length(acu) + u32(3) + u32(1)),
            with_length(""));
  ASSERT_TRUE(eventually(
      [] {
        try {
          const auto position = editor::query_vessel_position(unit_address(), false);
          // A position alone is not enough: the unit is shared with the other tests and may still
          // hold the last known one from a controller that has gone quiet.
          return position && position->current;
        } catch (const std::exception&) {
          return false;
        }
      },
      15s))
      << "the unit polls its antenna controller";
  reach_unit(false);
  std::vector<std::int32_t> latitudes;  // each new one the map showed
  whenModal<CCoordinatedAreasDlg>([&](CCoordinatedAreasDlg* dialog) {
    CWorldMapView* map = dialog->map();
    // A short refresh interval lets three different positions arrive well within the wait below.
    map->setVesselRefresh(200);
    QObject::connect(map, &CWorldMapView::vesselChanged, [&latitudes, map] {
      // The signal may come again with an unchanged position; only a latitude that differs from
      // the last one is kept, so three entries mean that the mark has moved twice.
      if (map->vessel() && (latitudes.empty() || latitudes.back() != map->vessel()->latitude)) {
        latitudes.push_back(map->vessel()->latitude);
      }
    });
    // The wait keeps the event loop running, without which neither the refresh nor the signal
    // would get through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return latitudes.size() >= 3; }, 15000)) << latitudes.size();
    dialog->reject();
  });
  frame->onCommand(32806);
  ASSERT_GE(latitudes.size(), 3u);
  EXPECT_LT(latitudes[0], latitudes[1]) << "northward";
  EXPECT_LT(latitudes[1], latitudes[2]);
}

}  // namespace
