// The main window's commands that reach the unit: the configuration up and
// down, application code, and the two logs.

#include <QFileInfo>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

#include "common/qt/CFileDialog.h"
#include "common/qt/CMessageBox.h"
#include "editor/lint/configuration_lint.h"
#include "editor/transfer/communication_settings.h"
#include "editor/transfer/configuration_transfer.h"
#include "editor/transfer/log_download.h"
#include "editor/transfer/transfer_host.h"
#include "editor/ui/CLogDownloadProgressDlg.h"
#include "editor/ui/CMainFrame.h"
#include "editor/ui/CXferProgress.h"
#include "editor/ui/transfer_questions.h"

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

// The configuration's checks before it goes out. What they find is a
// warning: the operator reads it and may upload all the same.
bool checkedForUpload(QWidget* parent, editor::tarv_document& document) {
  std::vector<editor::lint::finding> found;
  try {
    found = editor::lint::check_configuration(document, {});
  } catch (const std::exception& failure) {
    found.push_back({editor::lint::check::unreadable, "the configuration", failure.what()});
  }
  if (found.empty()) return true;
  constexpr std::size_t most = 15;
  QString text = QStringLiteral("The configuration check found:\n");
  for (std::size_t i = 0; i < std::min(found.size(), most); ++i) {
    text += QStringLiteral("\n") + QString::fromStdString(editor::lint::format(found[i]));
  }
  if (found.size() > most) text += QStringLiteral("\n... and %1 more").arg(found.size() - most);
  text += QStringLiteral("\n\nUpload the configuration all the same?");
  return CMessageBox::ask(parent, QMessageBox::Warning, QStringLiteral("Configuration Check"), text,
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

// Reads the connection settings from the document, with the Properties dialog at hand. That dialog
// may change the document, so callers take the settings before they start the operation itself.
editor::communication_settings CMainFrame::transferSettings() {
  PropertiesDialog dialog([this] { editProperties(); });
  return editor::read_settings(m_document, dialog);
}

void CMainFrame::runTransfer(const QString& what, const QString& failureTitle,
                             const std::function<QString(editor::transfer_host&)>& operation) {
  CXferProgress progress(this);
  CTransferQuestions questions(this, [this] { return save(); });
  editor::transfer_host host{progress, questions};
  // The progress window leaves the other windows free; this one takes no
  // command and no edit until the transfer has ended.
  const std::array<QWidget*, 3> inert{m_list, menuBar(), m_toolBar};
  for (QWidget* part : inert) part->setEnabled(false);
  const bool wasTransferring = std::exchange(m_transferring, true);
  try {
    statusBar()->showMessage(what + QLatin1Char(' ') + operation(host));
  } catch (const std::exception& failure) {
    const QString text = QString::fromUtf8(failure.what());
    statusBar()->showMessage(what + QStringLiteral(" failed: ") +
                             QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    showError(failureTitle, text);
  }
  m_transferring = wasTransferring;
  for (QWidget* part : inert) part->setEnabled(true);
}

namespace {

QString filesText(std::size_t count) {
  return QStringLiteral("completed: %1 file%2").arg(count).arg(count == 1 ? "" : "s");
}

QString unitText(const editor::communication_settings& settings) {
  return QString::fromStdString(settings.unit().to_string());
}

}  // namespace

void CMainFrame::onUpload() {
  if (!checkedForUpload(this, m_document)) return;
  const auto settings = transferSettings();
  runTransfer(QStringLiteral("Upload to ") + unitText(settings), QStringLiteral("Error Occurred"),
              [&](editor::transfer_host& host) {
                if (!editor::upload_configuration(settings, m_document, host)) {
                  return QStringLiteral("not made: the unit is down-rev");
                }
                return filesText(editor::configuration_file_contents(m_document).size());
              });
}

void CMainFrame::onDownload() {
  const auto settings = transferSettings();
  // Stopped by the save prompt or the down-rev question: nothing changed.
  bool changed = true;
  runTransfer(QStringLiteral("Download from ") + unitText(settings), QStringLiteral("Error Occured"),
              [&](editor::transfer_host& host) {
                changed = editor::download_configuration(settings, m_document, host);
                if (!changed) return QStringLiteral("cancelled");
                // The two tables, and each area's modem configuration and bounds.
                return filesText(2 + 2 * m_document.list_service_area_ids().size());
              });
  if (!changed) return;
  fillList();
  setTitle(QStringLiteral(" - (%1)").arg(unitText(settings)));
}

void CMainFrame::onUploadApplicationCode() {
  const QString path =
      CFileDialog::getOpenFileName(this, QStringLiteral("Application Code files (*.app)"), QStringLiteral("app"));
  if (path.isEmpty()) return;
  const auto settings = transferSettings();
  // Units that take only signed packages: the vendor's private key, by path.
  const std::string signingKey = QSettings().value("applicationSigningKey").toString().toStdString();
  runTransfer(QStringLiteral("Application code upload to ") + unitText(settings), QStringLiteral("Error Occurred"),
              [&](editor::transfer_host& host) {
                editor::upload_application_code(settings, path.toStdString(), host, signingKey);
                return QStringLiteral("completed: ") + QFileInfo(path).fileName();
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
