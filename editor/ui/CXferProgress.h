#pragma once
// The progress window of a transfer: a modeless window with an operation
// label ("initializing" at first) above a progress bar, without a cancel
// button. It shows when the operation says it has begun (or at its first
// report) and keeps the windows painted while the transfer runs on their
// thread.

#include <QDialog>
#include <QStringList>

#include "editor/transfer/transfer_ui.h"

class QLabel;
class QProgressBar;

class CXferProgress final : public QDialog, public editor::progress_view {
  Q_OBJECT

 public:
  explicit CXferProgress(QWidget* parent = nullptr);
  ~CXferProgress() override;

  void appear() override;
  void set_label(const std::string& text) override;
  void set_range(std::uint64_t total) override;
  void set_position(std::uint64_t done) override;

  // For tests: the labels shown while a progress window was on screen (the
  // first one it showed with, then each new one), and the highest share of
  // a bar shown (0 to 1000), since reset(); whether one is on screen now
  // (safe from any thread).
  static const QStringList& shownLabels();
  static int highestShare();
  static void reset();
  static bool onScreen();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void update_bar();

  QLabel* m_label;
  QProgressBar* m_bar;
  std::uint64_t m_total = 0;
  std::uint64_t m_done = 0;
};
