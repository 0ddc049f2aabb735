/*
 * Puts a question to the user in a modal box or answers it from a preset value. The preset and the
 * last recorded question are static, so they are shared by all callers in the process. Only preset
 * answers are recorded; a box really shown leaves lastAsked unchanged.
 */
#include "ui/CMessageBox.h"

std::optional<QMessageBox::StandardButton> CMessageBox::s_nextAnswer;
std::optional<CMessageBox::Asked> CMessageBox::s_lastAsked;

QMessageBox::StandardButton CMessageBox::ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons) {
  if (s_nextAnswer) {
    const auto answer = *s_nextAnswer;
    // One preset serves one question; the next call shows a box again.
    s_nextAnswer.reset();
    s_lastAsked = Asked{icon, title, text, buttons};
    return answer;
  }
  QMessageBox box(icon, title, text, buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMessageBox::setNextAnswer(QMessageBox::StandardButton answer) { s_nextAnswer = answer; }

std::optional<CMessageBox::Asked> CMessageBox::lastAsked() { return s_lastAsked; }

void CMessageBox::clearLastAsked() { s_lastAsked.reset(); }
