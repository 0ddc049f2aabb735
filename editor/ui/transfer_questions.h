#pragma once
// The transfers' questions as the editor's message boxes, and their Save as
// the main window's Save command.

#include <QMessageBox>
#include <QWidget>
#include <functional>

#include "editor/transfer/transfer_ui.h"

class CTransferQuestions final : public editor::questions {
 public:
  CTransferQuestions(QWidget* owner, std::function<bool()> save) : m_owner(owner), m_save(std::move(save)) {}

  editor::answer ask(const editor::message& box) override;
  bool save(editor::tarv_document&) override { return m_save(); }

 private:
  QWidget* m_owner;
  std::function<bool()> m_save;
};

// The box's icon and buttons, and what a pressed button means. A box closed
// without a button counts as its most cautious answer (No, Cancel).
QMessageBox::Icon iconOf(editor::message_icon icon);
QMessageBox::StandardButtons buttonsOf(editor::message_buttons buttons);
editor::answer answerOf(QMessageBox::StandardButton pressed, editor::message_buttons buttons);
