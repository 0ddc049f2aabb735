#pragma once
// The modal dialog of a log download: a worker thread downloads the log
// into the CSV file while the dialog shows "N items downloaded". Cancel asks
// the worker to stop after its current batch; once the worker has ended the
// button reads "Close" and the status tells how it ended ("Operation
// Completed Successfully", "Operation Canceled" or the failure's text).

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "editor/transfer/communication_settings.h"
#include "editor/transfer/log_download.h"
#include "ferrycast2/cancel_event.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CLogDownloadProgressDlg : public QDialog {
  Q_OBJECT

 public:
  using Download = std::function<editor::log_outcome(const editor::communication_settings&, const std::string&,
                                                     editor::log_download_view&, ferrycast2::cancel_event*)>;

  ~CLogDownloadProgressDlg() override;

  bool running() const { return m_running; }

  void reject() override;

 protected:
  CLogDownloadProgressDlg(const QString& caption, Download download, editor::communication_settings settings,
                          std::string csvPath, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class View;

  void work();
  void onButton();
  void finished(const QString& status);

  Download m_download;
  editor::communication_settings m_settings;
  std::string m_path;
  QLabel* m_status;
  QProgressBar* m_bar;
  QPushButton* m_button;
  std::unique_ptr<View> m_view;
  ferrycast2::cancel_event m_cancel;
  std::atomic<bool> m_cancelled{false};
  bool m_running = false;
  std::thread m_worker;
};

class CEventLogDownloadProgressDlg final : public CLogDownloadProgressDlg {
  Q_OBJECT

 public:
  CEventLogDownloadProgressDlg(editor::communication_settings settings, std::string csvPath, QWidget* parent = nullptr);
};

class CTrackingLogDownloadProgressDlg final : public CLogDownloadProgressDlg {
  Q_OBJECT

 public:
  CTrackingLogDownloadProgressDlg(editor::communication_settings settings, std::string csvPath,
                                  QWidget* parent = nullptr);
};
