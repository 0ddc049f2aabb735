#pragma once
// Message boxes the tests can answer in advance: while answers are queued,
// each box takes the next one and is recorded instead of being shown.

#include <QMessageBox>
#include <QString>
#include <optional>
#include <vector>

class CMessageBox {
 public:
  struct Asked {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
  };

  // Shows a modal box and returns the button the user pressed.
  static QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                         const QString& text, QMessageBox::StandardButtons buttons);

  // For tests: the next box returns this at once (answers queue up in order).
  static void setNextAnswer(QMessageBox::StandardButton answer);
  // For tests: with no answer queued, a box is recorded and answered with
  // NoButton instead of waiting for a user who is not there.
  static void setAnswersRequired(bool required);
  // For tests: the last box answered in advance, and every one since reset().
  static std::optional<Asked> lastAsked();
  static const std::vector<Asked>& asked();
  // For tests: the boxes that found no answer queued while answers were required.
  static int unanswered();
  static void clearLastAsked();
  // For tests: forgets the queue and the record.
  static void reset();
};
