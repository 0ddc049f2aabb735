#include "common/qt/CMessageBox.h"

#include <deque>

namespace {

std::deque<QMessageBox::StandardButton> nextAnswers;
std::vector<CMessageBox::Asked> record;
bool answersRequired = false;
int unansweredCount = 0;

}  // namespace

QMessageBox::StandardButton CMessageBox::ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons) {
  // With answers required, an empty queue still takes this branch, so no box can block the run.
  if (!nextAnswers.empty() || answersRequired) {
    record.push_back(Asked{icon, title, text, buttons});
    if (nextAnswers.empty()) {
      ++unansweredCount;
      return QMessageBox::NoButton;
    }
    const auto answer = nextAnswers.front();
    nextAnswers.pop_front();
    return answer;
  }
  QMessageBox box(icon, title, text, buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMessageBox::setNextAnswer(QMessageBox::StandardButton answer) { nextAnswers.push_back(answer); }

void CMessageBox::setAnswersRequired(bool required) { answersRequired = required; }

std::optional<CMessageBox::Asked> CMessageBox::lastAsked() {
  if (record.empty()) return std::nullopt;
  return record.back();
}

const std::vector<CMessageBox::Asked>& CMessageBox::asked() { return record; }

int CMessageBox::unanswered() { return unansweredCount; }

// Empties the whole record, but leaves queued answers and the unanswered count.
void CMessageBox::clearLastAsked() { record.clear(); }

// answersRequired is not touched: it holds until setAnswersRequired() is called again.
void CMessageBox::reset() {
  nextAnswers.clear();
  record.clear();
  unansweredCount = 0;
}
