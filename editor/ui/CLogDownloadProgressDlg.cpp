#include "editor/ui/CLogDownloadProgressDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

// Reports from the worker thread, posted to the dialog's thread.
class CLogDownloadProgressDlg::View final : public editor::log_download_view {
 public:
  explicit View(CLogDownloadProgressDlg& dialog) : m_dialog(dialog) {}

  void items_downloaded(std::uint32_t count) override {
    const QString text = QStringLiteral("%1 items downloaded").arg(count);
    // Widgets may be used only on the GUI thread, so the text is built here and captured by value.
    // With the dialog as context, calls still pending are dropped when it is destroyed.
    QMetaObject::invokeMethod(
        &m_dialog, [dialog = &m_dialog, text] { dialog->m_status->setText(text); }, Qt::QueuedConnection);
  }
  void bytes_received(std::uint64_t done, std::uint64_t total) override {
    // Progress in thousandths, matching the bar's range: 512 of 2048 bytes gives 250. A total of 0
    // gives 0, and min() holds the result at 1000 if more arrives than announced.
    const int share = total == 0 ? 0 : static_cast<int>(std::min(done, total) * 1000 / total);
    QMetaObject::invokeMethod(
        &m_dialog,
        [dialog = &m_dialog, share] {
          // The bar stays hidden until a byte count is reported, so a download that reports only
          // items never shows it.
          dialog->m_bar->show();
          dialog->m_bar->setValue(share);
        },
        Qt::QueuedConnection);
  }
  bool cancelled() override { return m_dialog.m_cancelled.load(); }

 private:
  CLogDownloadProgressDlg& m_dialog;
};

CLogDownloadProgressDlg::CLogDownloadProgressDlg(const QString& caption, Download download,
                                                 editor::communication_settings settings, std::string csvPath,
                                                 QWidget* parent)
    : QDialog(parent),
      m_download(std::move(download)),
      m_settings(std::move(settings)),
      m_path(std::move(csvPath)),
      m_status(new QLabel(this)),
      m_bar(new QProgressBar(this)),
      m_button(new QPushButton(tr("Cancel"), this)),
      m_view(std::make_unique<View>(*this)) {
  setWindowTitle(caption);
  auto* captionLabel = new QLabel(caption, this);
  captionLabel->setObjectName("caption");
  m_status->setObjectName("status");
  m_status->setMinimumWidth(300);
  m_bar->setRange(0, 1000);
  m_bar->hide();
  m_button->setObjectName("button");
  connect(m_button, &QPushButton::clicked, this, &CLogDownloadProgressDlg::onButton);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(captionLabel);
  layout->addWidget(m_status);
  layout->addWidget(m_bar);
  layout->addLayout(buttons);
}

CLogDownloadProgressDlg::~CLogDownloadProgressDlg() {
  // The worker uses this object's members, and destroying a joinable std::thread ends the program,
  // so it is told to stop and waited for first. This blocks until the download returns.
  if (m_worker.joinable()) {
    m_cancelled = true;
    m_cancel.signal();
    m_worker.join();
  }
}

void CLogDownloadProgressDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can receive further show events; the check prevents a second worker while one exists.
  if (m_running || m_worker.joinable()) return;
  m_running = true;
  m_worker = std::thread(&CLogDownloadProgressDlg::work, this);
}

void CLogDownloadProgressDlg::work() {
  QString status;
  try {
    const auto outcome = m_download(m_settings, m_path, *m_view, &m_cancel);
    status =
        outcome == editor::log_outcome::cancelled ? tr("Operation Canceled") : tr("Operation Completed Successfully");
  } catch (const std::exception& failure) {
    status = QString::fromUtf8(failure.what());
  }
  QMetaObject::invokeMethod(
      this, [this, status] { finished(status); }, Qt::QueuedConnection);
}

void CLogDownloadProgressDlg::finished(const QString& status) {
  // Posted by the last statement of work(), so the join waits only briefly. Clearing m_running
  // afterwards is what lets the button and the window close the dialog.
  m_worker.join();
  m_running = false;
  m_status->setText(status);
  m_button->setText(tr("Close"));
  m_button->setEnabled(true);
}

void CLogDownloadProgressDlg::onButton() {
  if (!m_running) {
    accept();
    return;
  }
  // Both signals are needed: the flag answers View::cancelled(), and the event is what the
  // download received directly. The button stays disabled until finished() turns it into Close.
  m_cancelled = true;
  m_cancel.signal();
  m_button->setEnabled(false);
}

void CLogDownloadProgressDlg::reject() {
  // Escape and the window's close button cancel, and close only once the
  // worker has ended.
  if (m_running) {
    onButton();
    return;
  }
  QDialog::reject();
}

void CLogDownloadProgressDlg::closeEvent(QCloseEvent* event) {
  if (m_running) {
    onButton();
    // Ignoring the event keeps the window open, so the user still sees how the download ended.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

CEventLogDownloadProgressDlg::CEventLogDownloadProgressDlg(editor::communication_settings settings, std::string csvPath,
                                                           QWidget* parent)
    : CLogDownloadProgressDlg(tr("Downloading Event Log"), editor::download_event_log, std::move(settings),
                              std::move(csvPath), parent) {}

CTrackingLogDownloadProgressDlg::CTrackingLogDownloadProgressDlg(editor::communication_settings settings,
                                                                 std::string csvPath, QWidget* parent)
    : CLogDownloadProgressDlg(tr("Downloading Tracking Log"), editor::download_tracking_log, std::move(settings),
                              std::move(csvPath), parent) {}
