#include "editor/ui/transfer_questions.h"

#include "common/qt/CMessageBox.h"

QMessageBox::Icon iconOf(editor::message_icon icon) {
  switch (icon) {
    case editor::message_icon::error:
      return QMessageBox::Critical;
    case editor::message_icon::warning:
      return QMessageBox::Warning;
    case editor::message_icon::question:
      break;
  }
  return QMessageBox::Question;
}

QMessageBox::StandardButtons buttonsOf(editor::message_buttons buttons) {
  switch (buttons) {
    case editor::message_buttons::ok:
      return QMessageBox::Ok;
    case editor::message_buttons::yes_no:
      return QMessageBox::Yes | QMessageBox::No;
    case editor::message_buttons::yes_no_cancel:
      break;
  }
  return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
}

editor::answer answerOf(QMessageBox::StandardButton pressed, editor::message_buttons buttons) {
  switch (pressed) {
    case QMessageBox::Ok:
      return editor::answer::ok;
    case QMessageBox::Yes:
      return editor::answer::yes;
    case QMessageBox::No:
      return editor::answer::no;
    case QMessageBox::Cancel:
      return editor::answer::cancel;
    default:
      break;
  }
  // A value such as NoButton ends here. The answer is taken from those the box offered, so a
  // yes_no caller gets no and never a cancel it has no case for.
  if (buttons == editor::message_buttons::yes_no_cancel) return editor::answer::cancel;
  if (buttons == editor::message_buttons::yes_no) return editor::answer::no;
  return editor::answer::ok;
}

editor::answer CTransferQuestions::ask(const editor::message& box) {
  const auto text = [](std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
  };
  const auto pressed =
      CMessageBox::ask(m_owner, iconOf(box.icon), text(box.title), text(box.text), buttonsOf(box.buttons));
  return answerOf(pressed, box.buttons);
}
