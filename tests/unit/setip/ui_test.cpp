// TarvSetIp's dialogs driven with QTest on the offscreen platform. The main
// dialog listens and broadcasts, so this runs in a private namespace; the
// units themselves are met in tests/e2e/setip_test.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <vector>

#include "common/qt/CMessageBox.h"
#include "common/version/program_version.h"
#include "setip/ui/CAboutDlg.h"
#include "setip/ui/CLanCfgDlg.h"
#include "setip/ui/CMainDlg.h"
#include "tests/support/qt_modal.h"

namespace {

using testing::ElementsAre;

// Drives the two dialogs as a user would, by typing and clicking, and checks texts, control
// numbers and what reaches the callback. The settings dialog runs from its fields through a check
// and a confirmation box to the callback, which here only collects the settings in a list. Most
// tests give the box its answer in advance; two open a real modal window and act on it from a
// handler set up before the click. The last test covers the main dialog from its columns to the
// Exit button.
const net::ethernet unit_a{0x02, 0x00, 0x5E, 0x10, 0x00, 0x0A};

// Searches all levels below parent, but not parent itself, and returns null if nothing matches. A
// widget without the property reads as 0, so 0 cannot be used as an id.
QWidget* byControlId(QWidget* parent, int id) {
  for (auto* child : parent->findChildren<QWidget*>()) {
    if (child->property("controlId").toInt() == id) return child;
  }
  return nullptr;
}

class lan_cfg_dlg : public testing::Test {
 protected:
  // The last question is static and outlives a test; without clearing it, a test could see the one
  // asked in the test before.
  void SetUp() override { CMessageBox::clearLastAsked(); }

  QLineEdit* field(const char* name) { return dialog.findChild<QLineEdit*>(name); }
  void clickOk() {
    // Goes through the real button, so the dialog's own connections are tested too.
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  }
  void fill(const QString& unitIp, const QString& subnet, const QString& gateway) {
    // setText replaces the whole text without key strokes, so wrong addresses can be put in as
    // they are.
    field("unitIp")->setText(unitIp);
    field("subnet")->setText(subnet);
    field("gateway")->setText(gateway);
  }

  // Declared before dialog, whose callback writes to it: members are built in this order and
  // destroyed in reverse, so the list is there as long as the dialog is.
  std::vector<setip::address_settings> sent;
  CLanCfgDlg dialog{unit_a, net::ipv4(10, 78, 1, 2), [this](const setip::address_settings& s) { sent.push_back(s); }};
};

TEST_F(lan_cfg_dlg, shows_the_unit_and_its_address) {
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "LAN Configuration: 02:00:5E:10:00:0A");
  EXPECT_EQ(dialog.property("controlId").toInt(), 201);
  // The control number and the object name have to lead to the same widget, as both are used to
  // find it.
  EXPECT_EQ(byControlId(&dialog, 1002), field("unitIp"));
  EXPECT_EQ(byControlId(&dialog, 1003), field("subnet"));
  EXPECT_EQ(byControlId(&dialog, 1004), field("gateway"));
  // Only the unit's present address is known when the dialog opens, so mask and gateway start
  // empty.
  EXPECT_EQ(field("unitIp")->text(), "10.78.1.2");
  EXPECT_EQ(field("subnet")->text(), "");
  EXPECT_EQ(field("gateway")->text(), "");
  QStringList labels;
  for (auto* label : dialog.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("Unit IP") && labels.contains("Subnet") && labels.contains("Gateway"))
      << labels.join(",").toStdString();

  // Typed key by key: the a and the x are swallowed and the other seven characters stay.
  QTest::keyClicks(field("subnet"), "25a5.x255");
  EXPECT_EQ(field("subnet")->text(), "255.255") << "an address field takes digits and dots only";
}

TEST_F(lan_cfg_dlg, ok_asks_first_and_no_keeps_the_dialog_open) {
  dialog.show();
  fill("10.78.1.50", "255.255.255.0", "10.78.1.1");
  // Has to be set before the click. With an answer waiting no real box opens; without one the
  // click would block until somebody answered.
  CMessageBox::setNextAnswer(QMessageBox::No);
  clickOk();
  const auto asked = CMessageBox::lastAsked();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->icon, QMessageBox::Warning);
  EXPECT_EQ(asked->title, "TARV LAN Settings");
  EXPECT_EQ(asked->text,
            "Changing the network settings may interrupt communications with TARV unit. Do you wish to proceed?");
  EXPECT_EQ(asked->buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(dialog.isVisible());

  // The same dialog is used again after No, which shows that refusing neither closed it nor lost
  // the fields.
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  clickOk();
  // Exactly one entry, so the first click, answered with No, added nothing.
  EXPECT_THAT(sent, ElementsAre(setip::address_settings{net::ipv4(10, 78, 1, 50), net::ipv4(255, 255, 255, 0),
                                                        net::ipv4(10, 78, 1, 1)}));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.settings(), sent.front());
}

TEST_F(lan_cfg_dlg, empty_subnet_and_gateway_are_sent_as_zero) {
  dialog.show();
  fill("10.78.1.50", "", "");
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  clickOk();
  // An empty field is a valid choice for these two and arrives as a default address; an empty Unit
  // IP is refused in the next test.
  EXPECT_THAT(sent, ElementsAre(setip::address_settings{net::ipv4(10, 78, 1, 50), {}, {}}));
}

TEST_F(lan_cfg_dlg, a_field_that_is_no_address_is_shown_and_nothing_sent) {
  struct wrong_case {
    QString unitIp, subnet, gateway;
    QString text;
  };
  const wrong_case cases[] = {
      {"", "", "", "Unit IP: enter four numbers from 0 to 255 separated by \".\"."},
      {"10.78.1", "", "", "Unit IP: enter four numbers from 0 to 255 separated by \".\"."},
      {"0.0.0.0", "", "", "Unit IP: 0.0.0.0 cannot be a unit's address."},
      {"10.78.1.50", "255.255.256.0", "", "Subnet: enter four numbers from 0 to 255 separated by \".\"."},
      {"10.78.1.50", "", "10..1.1", "Gateway: enter four numbers from 0 to 255 separated by \".\"."},
  };
  dialog.show();
  for (const auto& c : cases) {
    fill(c.unitIp, c.subnet, c.gateway);
    CMessageBox::setNextAnswer(QMessageBox::Ok);
    clickOk();
    const auto asked = CMessageBox::lastAsked();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->text, c.text);
    EXPECT_EQ(asked->title, "TARV LAN Settings");
  }
  // Checked once after the loop, since a single accepted case would have left an entry or closed
  // the dialog.
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(lan_cfg_dlg, cancel_sends_nothing) {
  dialog.show();
  QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(sent.empty());
}

TEST_F(lan_cfg_dlg, the_real_confirmation_box_asks_the_user) {
  dialog.show();
  QString shown;
  // Set up before the click, because clickOk() does not return until the box is closed. The
  // handler notes the texts and then answers No itself.
  whenModal<QMessageBox>([&](QMessageBox* box) {
    shown = box->windowTitle() + "|" + box->text();
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
  });
  // No field is filled in: the address given to the constructor is valid and the other two may
  // stay empty, so the click gets as far as the question.
  clickOk();
  EXPECT_EQ(shown,
            "TARV LAN Settings|Changing the network settings may interrupt communications with TARV unit. "
            "Do you wish to proceed?");
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(dialog.isVisible());
}

TEST(main_dlg, list_and_buttons) {
  CMainDlg dialog;
  dialog.show();
  // QFontInfo names the font really in use, which may differ from the one asked for.
  EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(dialog.font()).family()))
      << "no font installed: every text would show as boxes";
  EXPECT_EQ(dialog.windowTitle(), "TarvSetIp");
  EXPECT_EQ(dialog.property("controlId").toInt(), 129);
  auto* list = qobject_cast<QTableWidget*>(byControlId(&dialog, 1001));
  ASSERT_NE(list, nullptr);
  // At least the classic widths, and wide enough for the longest texts.
  const int widths[] = {110, 100, 90};
  const char* titles[] = {"Mac", "IP", "Version"};
  const char* longest[] = {"DD:DD:DD:DD:DD:DD", "255.255.255.255", "1.5.1"};
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(list->horizontalHeaderItem(column)->text(), titles[column]);
    EXPECT_GE(list->columnWidth(column), widths[column]);
    // Strictly wider than the text itself, as a cell needs some room around it.
    EXPECT_GT(list->columnWidth(column), list->fontMetrics().horizontalAdvance(longest[column])) << titles[column];
  }
  // Together the columns must fit into the visible part, or the list would have to be scrolled
  // sideways.
  EXPECT_GE(list->viewport()->width(), list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2))
      << "every column in view";
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(list->showGrid());
  // Control numbers with their captions. The & marks the shortcut letter, and text() returns it
  // along with the rest.
  const std::pair<int, const char*> buttons[] = {{7, "Scan"}, {9, "Set IP"}, {57664, "&About..."}, {1, "Exit"}};
  for (const auto& [id, text] : buttons) {
    auto* button = qobject_cast<QPushButton*>(byControlId(&dialog, id));
    ASSERT_NE(button, nullptr) << text;
    EXPECT_EQ(button->text(), text);
  }

  // Set IP with no unit selected opens nothing.
  QTest::mouseClick(qobject_cast<QPushButton*>(byControlId(&dialog, 9)), Qt::LeftButton);
  // The list of a new dialog has no row selected; a modal window opened here would have kept the
  // click from returning.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  QString about;
  // Reads both labels while the box is open and then accepts it, which lets the click on About
  // return.
  whenModal<CAboutDlg>([&](CAboutDlg* box) {
    about = box->findChild<QLabel*>("applicationName")->text() + " " +
            box->findChild<QLabel*>("applicationVersion")->text();
    box->accept();
  });
  QTest::mouseClick(qobject_cast<QPushButton*>(byControlId(&dialog, 57664)), Qt::LeftButton);
  EXPECT_EQ(about, QString("TarvSetIp Version ") + tarv::program_version);

  QTest::mouseClick(qobject_cast<QPushButton*>(byControlId(&dialog, 1)), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
