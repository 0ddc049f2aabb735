// The log download dialog with a scripted download on its worker thread:
// the running count, Cancel that waits for the worker, the ways it ends;
// what the transfers' questions make of a box's buttons; and the program's
// version, which --version prints.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "editor/ui/CLogDownloadProgressDlg.h"
#include "editor/ui/transfer_questions.h"
#include "tests/support/qt_modal.h"
#include "tests/support/run_program.h"

namespace {

using namespace std::chrono_literals;

// Puts a test's function in place of the real transfer. The settings are default ones and the file
// name is never opened, since the scripted functions ignore both.
class scripted_log_dialog final : public CLogDownloadProgressDlg {
 public:
  explicit scripted_log_dialog(Download download)
      : CLogDownloadProgressDlg("Downloading Event Log", std::move(download), {}, "unused.csv", nullptr) {}
};

// The controls are found by object name, so "status" and "button" must stay the names the dialog
// gives them.
QString status_of(QDialog* dialog) { return dialog->findChild<QLabel*>("status")->text(); }
QPushButton* button_of(QDialog* dialog) { return dialog->findChild<QPushButton*>("button"); }

TEST(log_download_dialog, cancel_waits_for_the_worker_then_close_ends_it) {
  // Written on the worker thread and read after exec() has returned, by which time the worker has
  // finished.
  bool event_signalled = false;
  scripted_log_dialog dialog([&](const editor::communication_settings&, const std::string&,
                                 editor::log_download_view& view, ferrycast2::cancel_event* cancel) {
    view.items_downloaded(20);
    // Longer than the 5 second waits in the checks below, so a Cancel that never arrives shows up
    // there first; the worker still ends by itself.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!view.cancelled()) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("never cancelled");
      std::this_thread::sleep_for(1ms);
    }
    event_signalled = cancel != nullptr && cancel->signalled();
    // A count that arrives after the cancel must not replace the final status, which the checks
    // below expect to be "Operation Canceled".
    view.items_downloaded(40);
    return editor::log_outcome::cancelled;
  });
  // A failed ASSERT leaves only the function it stands in, here the lambda. The flag then stays
  // false, as it does if the dialog never appears, and the check after exec() reports it.
  bool checked = false;
  whenModal<CLogDownloadProgressDlg>([&](CLogDownloadProgressDlg* shown) {
    EXPECT_EQ(shown->findChild<QLabel*>("caption")->text(), "Downloading Event Log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status_of(shown) == "20 items downloaded"; }, 5000));
    EXPECT_EQ(button_of(shown)->text(), "Cancel");
    EXPECT_TRUE(shown->running());
    shown->reject();  // Escape: asks the worker to stop, keeps the dialog
    EXPECT_TRUE(shown->isVisible());
    // Waiting through qWaitFor keeps the event loop turning, which lets the worker's end reach the
    // dialog while the test waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->running(); }, 5000));
    EXPECT_EQ(status_of(shown), "Operation Canceled");
    EXPECT_EQ(button_of(shown)->text(), "Close");
    EXPECT_TRUE(button_of(shown)->isEnabled());
    checked = true;
    // With the worker gone the same button closes the dialog, and this is what lets exec() return.
    QTest::mouseClick(button_of(shown), Qt::LeftButton);
  });
  dialog.exec();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(event_signalled) << "the file transfer is told too";
}

TEST(log_download_dialog, shows_how_the_worker_ended) {
  struct ending {
    std::function<editor::log_outcome()> outcome;
    const char* status;
  };
  const ending endings[] = {
      {[] { return editor::log_outcome::completed; }, "Operation Completed Successfully"},
      {[]() -> editor::log_outcome { throw std::runtime_error("read_log_entry failed"); }, "read_log_entry failed"},
  };
  for (const auto& end : endings) {
    scripted_log_dialog dialog([&](const editor::communication_settings&, const std::string&,
                                   editor::log_download_view& view, ferrycast2::cancel_event*) {
      view.items_downloaded(45);
      return end.outcome();
    });
    QString status;
    whenModal<CLogDownloadProgressDlg>([&](CLogDownloadProgressDlg* shown) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->running(); }, 5000));
      // Copied while the dialog is still up, then compared after exec() has returned.
      status = status_of(shown);
      shown->accept();
    });
    dialog.exec();
    EXPECT_EQ(status, end.status);
  }
}

TEST(transfer_questions, buttons_and_answers) {
  using editor::answer;
  using editor::message_buttons;
  EXPECT_EQ(buttonsOf(message_buttons::yes_no_cancel), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(buttonsOf(message_buttons::yes_no), QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(buttonsOf(message_buttons::ok), QMessageBox::Ok);
  EXPECT_EQ(iconOf(editor::message_icon::error), QMessageBox::Critical);
  EXPECT_EQ(iconOf(editor::message_icon::warning), QMessageBox::Warning);
  EXPECT_EQ(iconOf(editor::message_icon::question), QMessageBox::Question);
  EXPECT_EQ(answerOf(QMessageBox::Yes, message_buttons::yes_no), answer::yes);
  EXPECT_EQ(answerOf(QMessageBox::Cancel, message_buttons::yes_no_cancel), answer::cancel);
  // A box closed without a button: the cautious answer.
  EXPECT_EQ(answerOf(QMessageBox::NoButton, message_buttons::yes_no_cancel), answer::cancel);
  EXPECT_EQ(answerOf(QMessageBox::NoButton, message_buttons::yes_no), answer::no);
  EXPECT_EQ(answerOf(QMessageBox::NoButton, message_buttons::ok), answer::ok);
}

TEST(program, tells_the_builds_version_without_a_screen) {
  for (const char* option : {"--version", "-v"}) {
    // Runs the built program itself, once for each spelling of the option, and expects it to print
    // and exit with 0.
    const auto result = tarv::testing::run_program({TARVCFGEDIT_PATH, option});
    EXPECT_EQ(result.status, 0);
    // The expression has to match the whole output: "TarvCfgEdit 1.2.3" fits, and so does
    // "TarvCfgEdit 1.2.3+r45.gab12", each with one newline and nothing after it.
    EXPECT_THAT(result.output,
                testing::MatchesRegex("TarvCfgEdit [0-9]+\\.[0-9]+\\.[0-9]+(\\+r[0-9]+\\.g[0-9a-f]+)?\n"));
  }
}

}  // namespace
