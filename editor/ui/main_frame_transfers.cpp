// The main window's commands that reach the unit: the configuration up and
// down, application code, and the two logs.

#include <functional>
#include <stdexcept>

#include "qt/CFileDialog.h"
#include "transfer/communication_settings.h"
#include "transfer/configuration_transfer.h"
#include "transfer/log_download.h"
#include "transfer/transfer_host.h"
#include "ui/CLogDownloadProgressDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CXferProgress.h"
#include "ui/transfer_questions.h"

namespace {

// The transfers open the Properties dialog when the document has no address.
class PropertiesDialog final : public editor::properties_dialog {
 public:
  explicit PropertiesDialog(std::function<void()> edit) : m_edit(std::move(edit)) {}
  // The document passed in is not used: the callback runs the frame's editProperties, which works
  // on m_document, the same document transferSettings gives to read_settings.
  void edit(editor::tarv_document&) override { m_edit(); }

 private:
  std::function<void()> m_edit;
};

const QString csvFilter = QStringLiteral("Comma Seperated Value files (*.csv)");

}  // namespace

// Reads the connection settings from the document, with the Properties dialog at hand. That dialog
// may change the document, so callers take the settings before they start the operation itself.
editor::communication_settings CMainFrame::transferSettings() {
  PropertiesDialog dialog([this] { editProperties(); });
  return editor::read_settings(m_document, dialog);
}

// Runs one operation with a progress window and a question box that both live on this stack frame,
// so the operation must not keep the host after it returns. A std::exception is shown under the
// given title and goes no further; the progress window still exists while the error is shown.
void CMainFrame::runTransfer(const QString& failureTitle, const std::function<void(editor::transfer_host&)>& operation) {
  CXferProgress progress(this);
  CTransferQuestions questions(this, [this] { return save(); });
  editor::transfer_host host{progress, questions};
  try {
    operation(host);
  } catch (const std::exception& failure) {
    showError(failureTitle, QString::fromUtf8(failure.what()));
  }
}

void CMainFrame::onUpload() {
  // Read outside runTransfer, so an exception from reading the settings goes to the caller and not
  // into the error box.
  const auto settings = transferSettings();
  // Capturing locals by reference works because runTransfer calls the operation before it returns.
  runTransfer(QStringLiteral("Error Occurred"), [&](editor::transfer_host& host) {
    editor::upload_configuration(settings, m_document, host);
  });
}

void CMainFrame::onDownload() {
  const auto settings = transferSettings();
  // Stopped by the save prompt or the down-rev question: nothing changed.
  bool changed = true;
  runTransfer(QStringLiteral("Error Occured"), [&](editor::transfer_host& host) {
    changed = editor::download_configuration(settings, m_document, host);
  });
  if (!changed) return;
  // The downloaded configuration replaces what the list showed, so the list is filled anew and the
  // title names the unit it came from.
  fillList();
  setTitle(QStringLiteral(" - (%1)").arg(QString::fromStdString(settings.unit().to_string())));
}

void CMainFrame::onUploadApplicationCode() {
  const QString path =
      CFileDialog::getOpenFileName(this, QStringLiteral("Application Code files (*.app)"), QStringLiteral("app"));
  // The file is chosen first here, so cancelling returns before the settings are read and no
  // Properties dialog can appear. The log downloads take the settings first.
  if (path.isEmpty()) return;
  const auto settings = transferSettings();
  runTransfer(QStringLiteral("Error Occurred"), [&](editor::transfer_host& host) {
    editor::upload_application_code(settings, path.toStdString(), host);
  });
}

void CMainFrame::onDownloadEventLog() {
  const auto settings = transferSettings();
  const QString path = CFileDialog::getSaveFileName(this, csvFilter, QStringLiteral("csv"));
  if (path.isEmpty()) return;
  // The log downloads do not go through runTransfer; this dialog receives the settings and the
  // target path and is the progress window itself.
  CEventLogDownloadProgressDlg dialog(settings, path.toStdString(), this);
  dialog.exec();
}

void CMainFrame::onDownloadTrackingLog() {
  const auto settings = transferSettings();
  const QString path = CFileDialog::getSaveFileName(this, csvFilter, QStringLiteral("csv"));
  if (path.isEmpty()) return;
  CTrackingLogDownloadProgressDlg dialog(settings, path.toStdString(), this);
  dialog.exec();
}

void CMainFrame::onClearEventLog() {
  const auto settings = transferSettings();
  CTransferQuestions questions(this, [this] { return save(); });
  // Clearing takes only the questions and no progress window, and an exception from it passes to
  // the caller.
  editor::clear_event_log(settings, questions);
}

void CMainFrame::onClearTrackingLog() {
  const auto settings = transferSettings();
  CTransferQuestions questions(this, [this] { return save(); });
  editor::clear_tracking_log(settings, questions);
}
