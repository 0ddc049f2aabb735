#pragma once
// Message boxes the tests can answer in advance: with an answer set, the next
// box is recorded and returns it without being shown.

#include <QMessageBox>
#include <QString>
#include <optional>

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

  // For tests: the next box returns this at once.
  static void setNextAnswer(QMessageBox::StandardButton answer);
  // For tests: the last box answered in advance.
  static std::optional<Asked> lastAsked();
  static void clearLastAsked();

 private:
  static std::optional<QMessageBox::StandardButton> s_nextAnswer;
  static std::optional<Asked> s_lastAsked;
};
