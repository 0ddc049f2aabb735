/*
 * Shows the progress of work that runs in the GUI thread itself. Because that work keeps the event
 * loop from running, each setter processes the waiting events so that the window is painted.
 * Labels and the highest share reached are also recorded for the whole program, until reset()
 * clears them.
 */
#include "editor/ui/CXferProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

namespace {

constexpr int barSteps = 1000;

QStringList labelsShown;
int highestShown = 0;
// Atomic, unlike the two above, so that another thread may read it.
std::atomic<bool> shown{false};

}  // namespace

CXferProgress::CXferProgress(QWidget* parent)
    : QDialog(parent), m_label(new QLabel(tr("initializing"), this)), m_bar(new QProgressBar(this)) {
  setWindowTitle(tr("Transfer Progress"));
  setWindowModality(Qt::NonModal);
  m_label->setObjectName("operation");
  m_label->setMinimumWidth(320);
  m_bar->setRange(0, barSteps);
  m_bar->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  layout->addWidget(m_bar);
}

// Needed because a hide during the base destructor no longer reaches this class's hideEvent.
CXferProgress::~CXferProgress() { shown = false; }

void CXferProgress::set_label(const std::string& text) {
  m_label->setText(QString::fromStdString(text));
  // appear() records the label itself, so returning here keeps it from being listed twice.
  if (!isVisible()) {
    appear();
    return;
  }
  labelsShown << m_label->text();
  QCoreApplication::processEvents();
}

void CXferProgress::set_range(std::uint64_t total) {
  m_total = total;
  m_done = 0;
  update_bar();
}

void CXferProgress::set_position(std::uint64_t done) {
  m_done = done;
  update_bar();
}

void CXferProgress::update_bar() {
  appear();
  // In thousandths: 300 of 1200 gives 250. A position beyond the total stays at 1000, and a total
  // of 0 shows an empty bar instead of dividing by it.
  const int share = m_total == 0 ? 0 : static_cast<int>(std::min(m_done, m_total) * barSteps / m_total);
  m_bar->setValue(share);
  highestShown = std::max(highestShown, share);
  QCoreApplication::processEvents();
}

void CXferProgress::appear() {
  if (isVisible()) return;
  show();
  raise();
  labelsShown << m_label->text();
  // Painted now: what comes next may keep the thread busy for a while (the
  // version query waits up to 5 s for its answer).
  QCoreApplication::processEvents();
}

void CXferProgress::showEvent(QShowEvent* event) {
  shown = true;
  QDialog::showEvent(event);
}

void CXferProgress::hideEvent(QHideEvent* event) {
  shown = false;
  QDialog::hideEvent(event);
}

void CXferProgress::closeEvent(QCloseEvent* event) {
  // A transfer runs to its end; it has no way to stop half-way.
  event->ignore();
}

void CXferProgress::keyPressEvent(QKeyEvent* event) {
  // QDialog would take Escape as reject and hide the window during the transfer.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

const QStringList& CXferProgress::shownLabels() { return labelsShown; }

int CXferProgress::highestShare() { return highestShown; }

bool CXferProgress::onScreen() { return shown; }

void CXferProgress::reset() {
  labelsShown.clear();
  highestShown = 0;
}
