// TarvCfgEdit's main window on Qt's offscreen platform, driven as an
// operator drives it: commands by their numbers, keys and clicks on the
// list. Message boxes and file dialogs are answered in advance; an
// unexpected box fails the test instead of waiting.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/qt/CFileDialog.h"
#include "common/qt/CMessageBox.h"
#include "common/version/program_version.h"
#include "editor/document/geo_records.h"
#include "editor/document/tarv_document.h"
#include "editor/ui/CAboutDlg.h"
#include "editor/ui/CCoordinatedAreasDlg.h"
#include "editor/ui/CFrequencyConverterDlg.h"
#include "editor/ui/CMainFrame.h"
#include "editor/ui/CModemConfigDlgBase.h"
#include "editor/ui/COptionalSettings.h"
#include "editor/ui/CPropertiesDlg.h"
#include "editor/ui/CServiceBoundsDlg.h"
#include "editor/ui/app_identity.h"
#include "tests/support/private_tmpdir.h"
#include "tests/support/qt_modal.h"
#include "tests/unit/editor/sqlite_cli.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// ---- what the window must look like, written out independently of the code ----

struct item {
  std::string caption;  // empty for a separator
  // The number the action carries in its "command" property, 0 for a separator.
  int command;
};

// Captions are compared whole, with the ampersand of the mnemonic and the key text after the tab.
// The File menu has no recent files here because each test starts with empty settings; once a file
// has been saved, an entry and one more separator appear before Exit.
const std::vector<std::pair<std::string, std::vector<item>>> expected_main_menu{
    {"&File",
     {{"&New\tCtrl+N", 57600}, {"&Open...\tCtrl+O", 57601}, {"&Save\tCtrl+S", 57603}, {"", 0}, {"E&xit", 57665}}},
    {"&Edit",
     {{"&Insert\tCtrl+I", 32774},
      {"&Delete\tDel", 32775},
      {"", 0},
      {"&Modem Config\tCtrl+M", 32789},
      {"Service &Bounds\tCtrl+B", 32788},
      {"Coordinated &Areas\tCtrl+A", 32806},
      {"&RF Converter Profile\tCtrl+R", 32823},
      {"&Optional Settings\tCtrl-O", 32825},
      {"", 0},
      {"&Properties\tCtrl+P", 32799}}},
    {"&View", {{"&Toolbar", 59392}, {"&Status Bar", 59393}}},
    {"&Tools",
     {{"&Download\tCtrl+D", 32779},
      {"&Upload\tCtrl+U", 32780},
      {"", 0},
      {"Download Event Log", 32808},
      {"Clear Event Log", 32818},
      {"Download Tracking Log", 32807},
      {"Clear Tracking Log", 32819},
      {"", 0},
      {"Import Coordinated Areas", 32797},
      {"Export Coordinated Areas", 32798},
      {"", 0},
      {"Upload Application Code", 32803},
      {"", 0},
      {"Import Service Bounds", 32795},
      {"Export Service Bounds", 32796}}},
    {"&Help", {{"&About TarvCfgEdit...", 57664}}},
};

// Delete stands here twice, and Modem Config shows no key, unlike its entry in the main menu.
// Commands 32793 and 32794 are found in this menu but not in the main one, so tests reach them
// through action().
const std::vector<item> expected_context_menu{
    {"&Insert\tCtrl+I", 32774},
    {"&Delete\tDel", 32775},
    {"", 0},
    {"&Modem Config", 32789},
    {"Service &Bounds\tCtrl+B", 32788},
    {"&RF Converter Profile\tCtrl+R", 32823},
    {"&Optional Settings\tCtrl-O", 32825},
    {"", 0},
    {"Import Modem Config", 32793},
    {"Export Modem Config", 32794},
    {"", 0},
    {"Import Service Bounds", 32795},
    {"Export Service Bounds", 32796},
    {"", 0},
    {"&Delete\tDel", 32775},
};

// Needed by ElementsAreArray, since a plain struct has no equality of its own.
bool operator==(const item& a, const item& b) { return a.caption == b.caption && a.command == b.command; }
// GoogleTest finds this by argument-dependent lookup and prints caption and number on a mismatch,
// not raw bytes.
void PrintTo(const item& i, std::ostream* out) { *out << '"' << i.caption << "\" " << i.command; }

// Flattens a menu into comparable items. A separator becomes an empty caption with number 0
// whatever its action holds, so the expected tables can state where separators stand.
std::vector<item> items_of(const QMenu* menu) {
  std::vector<item> items;
  for (const QAction* action : menu->actions()) {
    items.push_back(action->isSeparator() ? item{"", 0}
                                          : item{action->text().toStdString(), action->property("command").toInt()});
  }
  return items;
}

// Records what the details dialogs were given and answers as told.
class recording_dialogs final : public editing_dialogs {
 public:
  // Notes the id but touches neither the document nor the stored modem configuration.
  bool modemConfig(QWidget*, editor::tarv_document&, std::int64_t id) override {
    opened.push_back("modem config " + std::to_string(id));
    return ok;
  }
  // Changes the profile in place. The odd value -1234 lets a test recognise it again in the
  // document.
  bool converter(QWidget*, editor::converter_profile& profile) override {
    opened.push_back("converter");
    profile.tdm_reference_power_enabled = 1;
    profile.tdm_reference_power = -1234;
    return ok;
  }
  bool optionalSettings(QWidget*, std::string& options) override {
    // The incoming text is noted before it is overwritten, so the record shows what the window
    // handed over.
    opened.push_back("options [" + options + "]");
    options = "rxPol=Co\nlnbVolt=18\n";
    return ok;
  }
  // Adds a bound to those it was given instead of replacing them. A second call therefore notes
  // "bounds 1" if the window stored the first result and read it back.
  bool serviceBounds(QWidget*, std::vector<kvnd::geo::bound_record>& bounds) override {
    opened.push_back("bounds " + std::to_string(bounds.size()));
    kvnd::geo::bound_record bound;
    bound.id = 1;
    bound.name = "north";
    bound.vertices = {{1000000, 2000000}, {3000000, 2000000}, {3000000, 4000000}};
    bounds.push_back(bound);
    return ok;
  }
  // Grows the list by one area per call, so the noted count tells how many areas were stored
  // before.
  bool coordinatedAreas(QWidget*, std::vector<kvnd::geo::coordinated_area_record>& areas) override {
    opened.push_back("areas " + std::to_string(areas.size()));
    kvnd::geo::coordinated_area_record area;
    area.id = 4;
    area.shoreline_km = 3.5;
    area.vertices = {{-5000000, 50000000}, {-4000000, 50000000}, {-4000000, 51000000}};
    areas.push_back(area);
    return ok;
  }

  std::vector<std::string> opened;
  // Returned by each method as the user's OK or Cancel. The methods fill in their values whatever
  // it says, so leaving them unstored on false is up to the caller.
  bool ok = true;
};

// A fresh main window for each test, with its settings in a private directory. Answers to message
// boxes and file dialogs must be set before the command that raises them, because the command does
// not return until the box or dialog is done.
class main_frame : public testing::Test {
 protected:
  void SetUp() override {
    // The names come before the window because QSettings derives its file from the application's
    // identity.
    nameTarvCfgEdit();
    // Applies to QSettings objects created afterwards, so it has to precede the window. It keeps
    // the window size and recent files of one test, or of the user, out of the next.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(tmp.dir().file("settings")));
    // The boxes and file dialogs keep their answers and records in static state, which would
    // otherwise carry over from the test before.
    CMessageBox::reset();
    CMessageBox::setAnswersRequired(true);
    CFileDialog::reset();
    frame = std::make_unique<CMainFrame>();
    list = frame->list();
    frame->show();
    // Keys go to the focus widget, and there is none until the window is active. A failed ASSERT
    // in SetUp keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  }

  void TearDown() override {
    // An EXPECT, not an ASSERT, so the window is destroyed and the static switch put back even
    // when this fails.
    EXPECT_EQ(CMessageBox::unanswered(), 0) << "a box found no answer: " << lastBox();
    frame.reset();
    CMessageBox::setAnswersRequired(false);
  }

  static std::string lastBox() {
    const auto box = CMessageBox::lastAsked();
    return box ? (box->title + " | " + box->text).toStdString() : "none";
  }

  // Calls the window's command handler directly, past menu actions and shortcuts. Tests that are
  // about the wiring use action() with trigger(), or a key press.
  void run(int command) { frame->onCommand(command); }
  // The window's own action for the command (main menu, else context menu).
  QAction* action(int command) {
    // The main menu is asked first, so a command found in both menus yields the main menu's
    // action. A number in neither gives null, which the callers do not expect.
    if (QAction* main = frame->commandAction(command)) return main;
    for (QAction* context : frame->contextMenu()->actions()) {
      if (context->property("command").toInt() == command) return context;
    }
    return nullptr;
  }
  void insertRows(int count) {
    // Goes through the menu action. Each new row also lands in the document, which leaves it
    // changed.
    for (int i = 0; i < count; ++i) action(32774)->trigger();
  }
  std::string cell(int row, int column) { return list->item(row, column)->text().toStdString(); }
  // The point is in viewport coordinates, which is why mouse events are sent to the viewport and
  // not to the list itself.
  QPoint centre(int row, int column) { return list->visualRect(list->model()->index(row, column)).center(); }
  void click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, centre(row, column));
  }
  // Selects the row, then a second press on the cell starts its edit.
  void startEdit(int row, int column) {
    click(row, column);
    click(row, column);
    // A failed ASSERT leaves this helper but not the calling test, which then goes on without an
    // open editor.
    ASSERT_TRUE(list->isEditing());
    ASSERT_EQ(list->editRow(), row);
    ASSERT_EQ(list->editColumn(), column);
  }
  // Where a key goes: the open list of a drop-down, else the focus.
  static QWidget* keyTarget() {
    // An open drop-down list is a popup that takes the keys while the combo box behind it keeps
    // the focus. If the popup has no focus widget of its own, it receives the key itself.
    if (QWidget* popup = QApplication::activePopupWidget()) return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
  }
  static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The target is looked up anew for each key, since Return, Tab and Escape move the focus to
    // another widget.
    QTest::keyClick(keyTarget(), k, modifiers);
  }
  static void type(const QString& text) { QTest::keyClicks(keyTarget(), text); }
  // Reads the document afresh, not the list, so a test can compare what is shown with what is
  // stored. The index is the row's place in the document's order, and one out of range throws.
  editor::service_area_row row(int index) { return frame->document().read_service_areas().at(index); }

  // Declared before the window so that it is destroyed after it.
  tarv::testing::private_tmpdir tmp;
  std::unique_ptr<CMainFrame> frame;
  // Owned by the frame and not valid after TearDown resets it.
  CCustomListViewCtrl* list = nullptr;
};

// ---- the window's parts ----

TEST_F(main_frame, title_list_status_and_font) {
  EXPECT_EQ(frame->windowTitle(), "Tarv Configuration Editor");
  EXPECT_EQ(frame->statusBar()->currentMessage(), "Ready");
  EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(frame->font()).family()))
      << "no font installed: every text would show as boxes";

  EXPECT_EQ(list->property("controlId").toInt(), 350);
  EXPECT_EQ(frame->centralWidget(), list);
  const char* titles[] = {"Orbital Position", "Polarization",    "Frequency",        "Bandwidth",
                          "Description",      "Frequency Bands", "Optional Settings"};
  // Least widths: a column may turn out wider, but not narrower.
  const int widths[] = {96, 96, 96, 96, 180, 112, 180};
  ASSERT_EQ(list->columnCount(), 7);
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(list->horizontalHeaderItem(column)->text(), titles[column]);
    EXPECT_GE(list->columnWidth(column), widths[column]) << titles[column];
  }
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(list->rowCount(), 0);
  // The window starts with a new document that is open but has no file name yet.
  EXPECT_TRUE(frame->document().is_open());
  EXPECT_FALSE(frame->document().named());
}

TEST_F(main_frame, main_menu_has_the_captions_separators_and_numbers) {
  std::vector<std::pair<std::string, std::vector<item>>> menus;
  for (const QAction* popup : frame->menuBar()->actions()) {
    menus.emplace_back(popup->text().toStdString(), items_of(popup->menu()));
  }
  ASSERT_EQ(menus.size(), expected_main_menu.size());
  for (std::size_t i = 0; i < menus.size(); ++i) {
    EXPECT_EQ(menus[i].first, expected_main_menu[i].first);
    EXPECT_THAT(menus[i].second, ElementsAreArray(expected_main_menu[i].second)) << menus[i].first;
  }
  EXPECT_EQ(frame->commandAction(32780)->statusTip(), "Upload entire configuration");
  EXPECT_EQ(frame->commandAction(32779)->statusTip(), "Download entire configuration");
}

TEST_F(main_frame, context_menu_shows_at_a_right_click_in_the_list) {
  EXPECT_THAT(items_of(frame->contextMenu()), ElementsAreArray(expected_context_menu));
  insertRows(2);
  const QPoint at = centre(1, 2);
  QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
  // The simulated click brings no context menu event with it, so one is sent by hand for the same
  // point.
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &request);
  // The menu has to open without blocking: sendEvent returns while it is still up, and the test
  // then checks its place and hides it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->contextMenu()->isVisible(); }, 2000));
  EXPECT_EQ(frame->contextMenu()->pos(), list->viewport()->mapToGlobal(at));
  frame->contextMenu()->hide();
  EXPECT_THAT(list->selectedRowNumbers(), ElementsAre(1)) << "the right click selects the row under it";
}

TEST_F(main_frame, accelerators_and_toolbar) {
  // A multimap because one command can have several keys, such as Ctrl+C and Ctrl+Ins for 57634.
  std::multimap<int, std::string> keys;
  for (const QShortcut* shortcut : frame->findChildren<QShortcut*>()) {
    keys.emplace(shortcut->property("command").toInt(), shortcut->key().toString().toStdString());
  }
  const std::multimap<int, std::string> expected{
      {57600, "Ctrl+N"},   {57601, "Ctrl+O"},        {57603, "Ctrl+S"},    {32774, "Ctrl+I"},   {32775, "Del"},
      {32789, "Ctrl+M"},   {32788, "Ctrl+B"},        {32806, "Ctrl+A"},    {32823, "Ctrl+R"},   {32799, "Ctrl+P"},
      {32779, "Ctrl+D"},   {32780, "Ctrl+U"},        {57680, "F6"},        {57681, "Shift+F6"}, {57634, "Ctrl+C"},
      {57634, "Ctrl+Ins"}, {57635, "Ctrl+X"},        {57635, "Shift+Del"}, {57637, "Ctrl+V"},   {57637, "Shift+Ins"},
      {57643, "Ctrl+Z"},   {57643, "Alt+Backspace"},
  };
  // Compared as sets of pairs, since entries with the same command keep the order in which the
  // shortcuts were found, and that order does not matter here.
  EXPECT_EQ(std::set(keys.begin(), keys.end()), std::set(expected.begin(), expected.end()));

  std::vector<int> buttons;
  for (const QAction* button : frame->toolBar()->actions()) {
    buttons.push_back(button->isSeparator() ? 0 : button->property("command").toInt());
  }
  EXPECT_THAT(buttons, ElementsAre(57600, 57601, 57603, 0, 32779, 32780, 0, 32789, 32788, 0, 57664));
  EXPECT_EQ(frame->toolBar()->iconSize(), QSize(16, 15));
  EXPECT_EQ(frame->commandAction(32779)->toolTip(), "Download");

  // Keys reach their commands: Ctrl+I inserts, Delete deletes the selection.
  list->setFocus();
  key(Qt::Key_I, Qt::ControlModifier);
  key(Qt::Key_I, Qt::ControlModifier);
  ASSERT_EQ(list->rowCount(), 2);
  click(0, 4);
  key(Qt::Key_Delete);
  EXPECT_EQ(list->rowCount(), 1);
  // The row must leave the document as well as the list.
  EXPECT_EQ(frame->document().list_service_area_ids().size(), 1u);
  // Ctrl+A is Coordinated Areas here, not the list's select-all.
  key(Qt::Key_I, Qt::ControlModifier);
  ASSERT_EQ(list->rowCount(), 2);
  click(0, 4);
  bool opened = false;
  // Set up before the key press, because the dialog runs its own event loop inside it. Without the
  // reject, the key press would not return.
  whenModal<CCoordinatedAreasDlg>([&opened](CCoordinatedAreasDlg* dialog) {
    opened = true;
    dialog->reject();
  });
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(opened);
  // Row 0 alone was clicked, so a select-all by the list would make this 2.
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
}

TEST_F(main_frame, the_window_remembers_its_size) {
  frame->resize(700, 333);
  // Closing stores the size. The document is unchanged, so no save prompt gets in the way, and the
  // second window reads the same private settings.
  ASSERT_TRUE(frame->close());
  CMainFrame second;
  EXPECT_EQ(second.size(), QSize(700, 333));
}

TEST_F(main_frame, view_commands_hide_and_show_the_toolbar_and_status_bar) {
  // This calls the handler directly, while trigger() below first flips the check mark of the
  // action itself. Both ways must end with the mark agreeing with the bar.
  run(59392);
  EXPECT_TRUE(frame->toolBar()->isHidden());
  EXPECT_FALSE(frame->commandAction(59392)->isChecked());
  run(59392);
  EXPECT_FALSE(frame->toolBar()->isHidden());
  EXPECT_TRUE(frame->commandAction(59392)->isChecked());
  frame->commandAction(59393)->trigger();
  EXPECT_TRUE(frame->statusBar()->isHidden());
  EXPECT_FALSE(frame->commandAction(59393)->isChecked());
  frame->commandAction(59393)->trigger();
  EXPECT_FALSE(frame->statusBar()->isHidden());
}

// ---- editing cells ----

TEST_F(main_frame, a_west_position_is_stored_and_shown_with_its_hemisphere_after_a_reload) {
  insertRows(1);
  EXPECT_EQ(cell(0, 0), "0.0\u00B0E");
  startEdit(0, 0);
  EXPECT_EQ(list->textEditor().widget()->selectedText(), "0.0\u00B0E") << "the editor opens with all selected";
  // The selected text is replaced by the first typed character, so nothing of the old position
  // remains.
  type("45.5w");
  key(Qt::Key_Return);
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(cell(0, 0), "45.5w") << "the cell keeps the typed text until the list is reloaded";
  // 45.5 degrees times a million, negative for west. A lower-case w is accepted.
  EXPECT_EQ(row(0).position, -45500000);
  EXPECT_TRUE(frame->document().dirty());

  const QString path = QString::fromStdString(tmp.dir().file("west.tarv-config"));
  CFileDialog::setNextFileName(path);
  // The document has no name yet, so Save asks for one. It is then unchanged, and the Open that
  // follows raises no save prompt; loading the file builds the cell text from the stored number.
  run(57603);
  CFileDialog::setNextFileName(path);
  run(57601);
  EXPECT_EQ(cell(0, 0), "45.5\u00B0W");
  // Reads the file with a separate program, so the check does not rest on the document's own
  // reading code.
  EXPECT_EQ(tarv::testing::sqlite3(path.toStdString(), "SELECT position FROM service_areas;"), "-45500000\n");
}

TEST_F(main_frame, a_position_without_east_or_west_is_refused) {
  insertRows(1);
  startEdit(0, 0);
  type("45.5");
  // The box comes up while Return is being handled, so its answer must be waiting.
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  key(Qt::Key_Return);
  const auto box = CMessageBox::lastAsked();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Edit Failed");
  EXPECT_EQ(box->text, "must specifify east or west");
  EXPECT_EQ(box->icon, QMessageBox::Critical);
  // A refused edit closes the editor and restores the old text; the stored position stays as it
  // was.
  EXPECT_EQ(cell(0, 0), "0.0\u00B0E");
  EXPECT_EQ(row(0).position, 0);
  EXPECT_FALSE(list->isEditing());
}

TEST_F(main_frame, polarization_and_band_are_picked_from_drop_down_lists) {
  insertRows(1);
  startEdit(0, 1);
  // The same combo box serves columns 1 and 5 and is filled anew for each edit, so this pointer
  // holds for the second half of the test too.
  QComboBox* combo = list->comboEditor().widget();
  EXPECT_TRUE(combo->isVisible());
  EXPECT_TRUE(combo->view()->isVisible()) << "the list opens with the editor";
  QStringList entries;
  for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
  // The order in the list is not the order of the stored values. Vertical is entry 1 but is stored
  // as 2, so storing the entry's index would save Horizontal.
  EXPECT_EQ(entries, QStringList({"None", "Vertical", "Horizontal"}));
  EXPECT_EQ(combo->currentText(), "None");
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(cell(0, 1), "Vertical");
  EXPECT_EQ(row(0).polarization, 2);

  startEdit(0, 5);
  entries.clear();
  for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
  EXPECT_EQ(entries, QStringList({"C-Band", "X-Band", "Ku-Band", "Ka-Band"}));
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  // Two steps down have reached Ku-Band. One Escape closes both the open list and the edit, and
  // neither cell nor document takes the choice.
  key(Qt::Key_Escape);
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(cell(0, 5), "C-Band") << "Escape discards";
  EXPECT_EQ(row(0).freqbands, 0);
}

TEST_F(main_frame, lower_case_vertical_is_taken_as_vertical) {
  insertRows(1);
  startEdit(0, 1);
  // A drop-down list only offers its entries; this one hands over the text in
  // lower case, as another editor could.
  QComboBox* combo = list->comboEditor().widget();
  combo->setItemText(1, "vertical");
  combo->setCurrentIndex(1);
  // With the list closed, Return goes to the combo box, which hands over its current text. An open
  // list would receive the key instead.
  combo->hidePopup();
  key(Qt::Key_Return);
  // The match ignores case, and the cell keeps the text as it was handed over.
  EXPECT_EQ(cell(0, 1), "vertical");
  EXPECT_EQ(row(0).polarization, 2);
}

TEST_F(main_frame, tab_walks_the_cells_wraps_and_never_enters_the_options) {
  insertRows(2);
  startEdit(0, 0);
  type("10e");
  // Tab stores the cell being left before it opens the next one.
  key(Qt::Key_Tab);
  ASSERT_TRUE(list->isEditing());
  EXPECT_EQ(list->editColumn(), 1);
  EXPECT_EQ(cell(0, 0), "10e");
  EXPECT_EQ(row(0).position, 10000000);

  // Two rows of six editable cells make a round of twelve. The walk starts at column 1 of row 0,
  // goes from column 5 to the next row, and wraps from the last row to the first. Leaving an
  // untouched cell, such as the 0.0°E in row 1, must raise no box, because TearDown would report
  // it as unanswered.
  const std::vector<std::pair<int, int>> forward{{0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 0}, {1, 1},
                                                 {1, 2}, {1, 3}, {1, 4}, {1, 5}, {0, 0}};
  for (const auto& [r, c] : forward) {
    key(Qt::Key_Tab);
    ASSERT_TRUE(list->isEditing());
    EXPECT_EQ(std::make_pair(list->editRow(), list->editColumn()), std::make_pair(r, c));
  }
  // Qt reports Shift+Tab as its own key, Backtab, with the Shift modifier still set.
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(std::make_pair(list->editRow(), list->editColumn()), std::make_pair(1, 5))
      << "Shift+Tab from the first cell goes to the last editable cell of the last row";
  key(Qt::Key_Escape);
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(cell(0, 0), "10e");
}

TEST_F(main_frame, the_options_column_opens_no_editor_and_a_press_keeps_the_edit) {
  insertRows(1);
  click(0, 6);
  click(0, 6);
  EXPECT_FALSE(list->isEditing());

  startEdit(0, 4);
  type("Atlantic");
  click(0, 2);  // a press on the list while editing gives the focus back
  ASSERT_TRUE(list->isEditing());
  // The text must not be selected again when the focus returns: " West" is added to "Atlantic",
  // where a fresh selection would be overwritten by it.
  EXPECT_EQ(QApplication::focusWidget(), list->textEditor().widget());
  type(" West");
  // A command ends the edit first, keeping its text.
  run(32774);
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(row(0).description, "Atlantic West");
  EXPECT_EQ(list->rowCount(), 2);

  // Focus leaving for another window ends the edit, keeping the text.
  startEdit(1, 4);
  type("Europe");
  // A separate top-level widget, so activating it takes the focus out of the main window.
  QLineEdit elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  elsewhere.setFocus();
  // The focus change arrives through the event loop, so the end of the edit has to be waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isEditing(); }, 2000));
  EXPECT_EQ(row(1).description, "Europe");
  EXPECT_EQ(cell(1, 4), "Europe");
}

TEST_F(main_frame, a_command_key_never_also_acts_on_the_list) {
  auto owned = std::make_unique<recording_dialogs>();
  // The frame takes over ownership below. This plain pointer is kept to read the record and stays
  // valid while the frame holds the dialogs.
  recording_dialogs* dialogs = owned.get();
  frame->setEditingDialogs(std::move(owned));
  insertRows(3);
  click(1, 4);
  // A key the window's accelerators do not take first (here they are
  // switched off) still does nothing to the list: Ctrl+A selects nothing,
  // Ctrl+C copies nothing.
  const QList<QShortcut*> shortcuts = frame->findChildren<QShortcut*>();
  // With the shortcuts off, what happens to a key depends on the list's own handling.
  for (QShortcut* shortcut : shortcuts) shortcut->setEnabled(false);
  for (const QShortcut* shortcut : shortcuts) {
    const QKeyCombination combination = shortcut->key()[0];
    // Sent straight to the list, past the shortcut lookup. A key event starts out accepted, so
    // finding it not accepted means that the list turned it down and no parent took it.
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(list, &press);
    EXPECT_FALSE(press.isAccepted()) << shortcut->key().toString().toStdString() << " was taken by the list";
    EXPECT_THAT(list->selectedRowNumbers(), ElementsAre(1)) << shortcut->key().toString().toStdString();
  }
  for (QShortcut* shortcut : shortcuts) shortcut->setEnabled(true);
  // Through the window, Ctrl+A runs Coordinated Areas only: afterwards a
  // click selects one row and Optional Settings takes it.
  list->setFocus();
  // Sent to the native window, where shortcuts are looked up before the focus widget sees the key,
  // as with a real key press. The recording dialogs answer at once, so nothing waits for input.
  QTest::keyClick(frame->windowHandle(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_THAT(dialogs->opened, ElementsAre("areas 0"));
  EXPECT_THAT(list->selectedRowNumbers(), ElementsAre(1));
  click(2, 4);
  // A click on a row not yet selected moves the selection; starting an edit takes a second press
  // on the cell.
  EXPECT_FALSE(list->isEditing());
  EXPECT_THAT(list->selectedRowNumbers(), ElementsAre(2));
  run(32825);
  EXPECT_EQ(CMessageBox::asked().size(), 0u) << lastBox();
  EXPECT_EQ(dialogs->opened.back(), "options []");
}

TEST_F(main_frame, the_keys_the_menus_show_run_their_commands) {
  // The accelerator table as keys to commands, in the keys' portable text.
  std::map<std::string, int> table;
  // The portable text does not depend on platform or language, so it can be compared with the
  // captions.
  for (const QShortcut* shortcut : frame->findChildren<QShortcut*>()) {
    table[shortcut->key().toString(QKeySequence::PortableText).toStdString()] = shortcut->property("command").toInt();
  }
  std::vector<std::pair<std::string, int>> shown;  // key as the caption shows it, command
  for (QAction* popup : frame->menuBar()->actions()) {
    for (const QAction* entry : popup->menu()->actions()) {
      const QString caption = entry->text();
      if (caption.contains('\t'))
        shown.emplace_back(caption.section('\t', 1).toStdString(), entry->property("command").toInt());
    }
  }
  // Three in File, eight in Edit and two in Tools. Without this count, a menu that lost its key
  // texts would pass the loop unnoticed.
  ASSERT_EQ(shown.size(), 13u);
  for (const auto& [key, command] : shown) {
    if (command == 32825) {
      // Optional Settings shows "Ctrl-O" yet has no key of its own: Ctrl+O
      // is Open, as the accelerator table has it.
      EXPECT_EQ(key, "Ctrl-O");
      EXPECT_EQ(table.at("Ctrl+O"), 57601);
      continue;
    }
    // Checked first because at() would throw on a missing key and end the test without naming it.
    ASSERT_EQ(table.count(key), 1u) << key;
    EXPECT_EQ(table.at(key), command) << key;
  }
}

TEST_F(main_frame, accelerators_wait_while_a_cell_is_edited) {
  insertRows(2);
  startEdit(1, 4);
  type("abc");
  key(Qt::Key_Home);
  key(Qt::Key_Delete);
  key(Qt::Key_I, Qt::ControlModifier);
  key(Qt::Key_Return);
  EXPECT_EQ(list->rowCount(), 2);
  EXPECT_EQ(row(1).description, "bc");
}

// ---- commands on rows ----

TEST_F(main_frame, deleting_three_rows_removes_them_bottom_up) {
  insertRows(5);
  std::vector<std::int64_t> ids = frame->document().list_service_area_ids();
  for (int r = 0; r < 5; ++r) {
    // Written to the document behind the list's back, so the cells stay empty; the texts are read
    // later through row().
    frame->document().update_service_area_field(ids[r], editor::service_area_column::description,
                                                "row " + std::to_string(r));
  }
  click(1, 4);
  click(2, 4, Qt::ControlModifier);
  click(4, 4, Qt::ControlModifier);
  ASSERT_THAT(list->selectedRowNumbers(), ElementsAre(1, 2, 4));
  // The order matters because removing a row moves up those below it. Going down from the top with
  // 1, 2, 4 would take row 1, then at index 2 the former row 3, and then find no index 4. From the
  // bottom, the remaining indices keep their meaning.
  run(32775);
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->rowId(0), ids[0]);
  EXPECT_EQ(list->rowId(1), ids[3]);
  EXPECT_THAT(frame->document().list_service_area_ids(), ElementsAre(ids[0], ids[3]));
  EXPECT_EQ(row(1).description, "row 3");

  list->clearSelection();
  run(32775);
  EXPECT_EQ(list->rowCount(), 2) << "nothing selected, nothing deleted";
}

TEST_F(main_frame, modem_config_needs_exactly_one_row) {
  auto owned = std::make_unique<recording_dialogs>();
  recording_dialogs* dialogs = owned.get();
  frame->setEditingDialogs(std::move(owned));
  insertRows(3);
  click(0, 4);
  click(2, 4, Qt::ControlModifier);
  // Two rows are selected, so the command answers with a box and must not reach the dialogs.
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  run(32789);
  ASSERT_EQ(CMessageBox::asked().size(), 1u);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occured");
  EXPECT_EQ(CMessageBox::lastAsked()->text,
            "One and only one service area must be selected to edit its modem configuration.");
  EXPECT_EQ(CMessageBox::lastAsked()->icon, QMessageBox::Critical);
  EXPECT_TRUE(dialogs->opened.empty());

  list->clearSelection();
  click(2, 4);
  run(32789);
  // The dialog is given the row's id in the document, not its place in the list.
  EXPECT_THAT(dialogs->opened, ElementsAre("modem config " + std::to_string(list->rowId(2))));
}

TEST_F(main_frame, the_details_dialogs_are_given_their_data_and_ok_stores_it) {
  auto owned = std::make_unique<recording_dialogs>();
  recording_dialogs* dialogs = owned.get();
  frame->setEditingDialogs(std::move(owned));
  insertRows(2);
  const std::int64_t id = list->rowId(1);
  auto& document = frame->document();
  document.update_service_area_field(id, editor::service_area_column::options, "lnbv=1300");
  // Saving clears the changed mark left by the inserts, so finding it set after the next command
  // shows that storing the options sets it.
  document.save(tmp.dir().file("details.tarv-config"));
  click(1, 4);

  run(32825);
  // The cell shows line ends as spaces, while the document keeps them as line ends.
  EXPECT_EQ(cell(1, 6), "rxPol=Co lnbVolt=18 ");
  EXPECT_EQ(row(1).options, "rxPol=Co\nlnbVolt=18\n");
  EXPECT_TRUE(document.dirty());

  run(32823);
  EXPECT_EQ(document.get_converter(id).tdm_reference_power, -1234);

  // A new row has no bounds record at all, and the dialog is then given an empty list, noted as
  // "bounds 0".
  EXPECT_FALSE(document.has_service_bounds(id));
  run(32788);
  const auto bounds = editor::decode_service_bounds(document.get_service_bounds(id));
  ASSERT_EQ(bounds.size(), 1u);
  EXPECT_EQ(bounds[0].name, "north");
  const auto stored = document.get_service_bounds(id);
  // The length is given so that the comparison covers the version byte after the three letters, 1
  // here.
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), std::string("SBM\x01", 4)) << "written as version 1";
  run(32788);

  // Coordinated areas belong to the document as a whole, so no row id goes with them. The second
  // run is given the area stored by the first and adds another.
  run(32806);
  run(32806);
  EXPECT_EQ(editor::decode_coordinated_areas(document.get_coordinated_areas()).size(), 2u);
  EXPECT_THAT(dialogs->opened,
              ElementsAre("options [lnbv=1300]", "converter", "bounds 0", "bounds 1", "areas 0", "areas 1"));

  // Cancel stores nothing.
  dialogs->ok = false;
  run(32825);
  EXPECT_EQ(row(1).options, "rxPol=Co\nlnbVolt=18\n");
  EXPECT_EQ(cell(1, 6), "rxPol=Co lnbVolt=18 ");

  // The selection checks of the other one-row commands.
  list->clearSelection();
  // The wording differs from command to command, capital letters included, so each text is spelled
  // out in full.
  const std::pair<int, const char*> checks[] = {
      {32825, "One and only one service area must be selected to edit its optional settings."},
      {32823, "One and only one Service Area must be selected to edit its Frequency Converter configuration."},
      {32788, "One and only one service area must be selected to edit its service bounds."},
      {32793, "One and only one service area must be selected to import its modem configuration."},
      {32794, "One and only one service area must be selected to export its modem configuration."},
      {32795, "One and only one service area must be selected to import its service bounds."},
      {32796, "One and only one service area must be selected to export its service bounds."},
  };
  for (const auto& [command, text] : checks) {
    CMessageBox::setNextAnswer(QMessageBox::Ok);
    // Triggered through an action because the modem import and export are in the context menu
    // alone.
    action(command)->trigger();
    EXPECT_EQ(CMessageBox::lastAsked()->text, text) << command;
  }
}

TEST_F(main_frame, the_details_commands_open_their_dialogs) {
  insertRows(1);
  click(0, 4);
  const std::int64_t id = list->rowId(0);
  std::vector<std::string> shown;
  // Takes the common base class, so one function serves all five dialogs. The title is noted
  // before reject ends the dialog.
  const auto title_then_cancel = [&shown](QDialog* dialog) {
    shown.push_back(dialog->windowTitle().toStdString());
    dialog->reject();
  };
  // Must come before the command, which blocks in the dialog until the function has closed it.
  whenModal<CModemConfigDlgBase>(title_then_cancel);
  run(32789);
  whenModal<CServiceBoundsDlg>(title_then_cancel);
  run(32788);
  whenModal<CCoordinatedAreasDlg>(title_then_cancel);
  run(32806);
  whenModal<CFrequencyConverterDlg>(title_then_cancel);
  run(32823);
  whenModal<COptionalSettings>(title_then_cancel);
  run(32825);
  EXPECT_THAT(shown, ElementsAre("Modem Config", "Service Bounds", "Coordinated Areas", "Frequency Converter Profile",
                                 "ACU Optional Settings"));
  EXPECT_TRUE(CMessageBox::asked().empty()) << lastBox();
  EXPECT_FALSE(frame->document().has_service_bounds(id)) << "cancelled";

  // OK stores what the dialog made, in the list and the document.
  whenModal<COptionalSettings>([](COptionalSettings* dialog) {
    for (const char* name : {"orbit", "volts18", "toneOn", "coPol"}) {
      QRadioButton* radio = dialog->findChild<QRadioButton*>(name);
      // Clicked near the left edge because a radio button responds over its indicator and text,
      // which need not reach the middle of a wide one.
      QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    }
    dialog->accept();
  });
  run(32825);
  // The dialog's text has no line ends, so the cell and the document show the same characters.
  EXPECT_EQ(cell(0, 6), "lnbv=co1722");
  EXPECT_EQ(row(0).options, "lnbv=co1722");

  // A stored modem configuration that does not read: the box, no dialog.
  const std::string unreadable = "SKHS_TX_CODE_RATE#0 = 9/10\n";
  // Stored directly, past the dialog, because the document takes the bytes without reading them.
  // The failure comes later, when the command reads them for the dialog.
  frame->document().put_modem_config(id, 0,
                                     {reinterpret_cast<const std::uint8_t*>(unreadable.data()), unreadable.size()});
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  run(32789);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occured");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "invalid selection");
}

TEST_F(main_frame, exchange_files_go_out_and_come_back_byte_for_byte) {
  insertRows(1);
  click(0, 4);
  auto& document = frame->document();
  const std::string dir = tmp.dir().path().string();

  // Service bounds: none yet, then a file's bytes exactly.
  CFileDialog::setNextFileName(QString::fromStdString(dir + "/none.sbm"));
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  run(32796);
  EXPECT_EQ(CMessageBox::lastAsked()->text, "service bounds not found for specified service area");
  // The length is needed because the record contains zero bytes; taken as a plain C string it
  // would end after four.
  const std::string record("SBM\x01\x00\x00\x00\x00", 8);
  tmp.dir().write("in.sbm", record);
  CFileDialog::setNextFileName(QString::fromStdString(dir + "/in.sbm"));
  action(32795)->trigger();
  EXPECT_EQ(CFileDialog::lastAsked()->filter, "Service bounds files (*.sbm)");
  EXPECT_EQ(CFileDialog::lastAsked()->defaultSuffix, "sbm");
  EXPECT_EQ(CFileDialog::lastAsked()->kind, CFileDialog::Kind::open);
  CFileDialog::setNextFileName(QString::fromStdString(dir + "/out.sbm"));
  action(32796)->trigger();
  EXPECT_EQ(CFileDialog::lastAsked()->kind, CFileDialog::Kind::save);
  EXPECT_EQ(tarv::testing::read_file(dir + "/out.sbm"), record);

  // Coordinated areas: the new document's empty record out, another in.
  CFileDialog::setNextFileName(QString::fromStdString(dir + "/out.cam"));
  run(32798);
  EXPECT_EQ(CFileDialog::lastAsked()->filter, "Coordinated area files (*.cam)");
  // Unlike service bounds, which a new row lacks, a new document already has a coordinated areas
  // record, so this export works at once.
  EXPECT_EQ(tarv::testing::read_file(dir + "/out.cam"), std::string("CAM\x01\x00\x00\x00\x00", 8));
  // The escape ends before the first z, which is not a hexadecimal digit, so this is a record of
  // six bytes.
  tmp.dir().write("in.cam", "CAM\x01zz");
  CFileDialog::setNextFileName(QString::fromStdString(dir + "/in.cam"));
  run(32797);
  const auto areas = document.get_coordinated_areas();
  EXPECT_EQ(std::string(areas.begin(), areas.end()), "CAM\x01zz") << "stored unchecked";

  // Modem configuration: a file in, the same text out.
  const std::string modem = "#ModemType:1\nSERVICE_AREA_ID=3\n";
  tmp.dir().write("in.txt", modem);
  CFileDialog::setNextFileName(QString::fromStdString(dir + "/in.txt"));
  action(32793)->trigger();
  EXPECT_EQ(CFileDialog::lastAsked()->filter, "Modem config files (*.txt)");
  CFileDialog::setNextFileName(QString::fromStdString(dir + "/out.txt"));
  action(32794)->trigger();
  EXPECT_EQ(tarv::testing::read_file(dir + "/out.txt"), modem);

  // A cancelled file dialog does nothing.
  CFileDialog::setNextFileName(QString());
  run(32797);
  // Still the six bytes of the earlier import.
  EXPECT_EQ(document.get_coordinated_areas().size(), 6u);
}

// ---- documents ----

TEST_F(main_frame, new_open_and_save_as_round_trip_through_the_document) {
  insertRows(2);
  startEdit(1, 4);
  type("Beam two");
  key(Qt::Key_Return);

  const QString path = QString::fromStdString(tmp.dir().file("voyage.tarv-config"));
  CFileDialog::setNextFileName(path);
  // Ctrl+S on a document without a name must lead to the save dialog.
  QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(CFileDialog::lastAsked()->filter, "Tarv Configurations (*.tarv-config)");
  EXPECT_EQ(CFileDialog::lastAsked()->defaultSuffix, "tarv-config");
  EXPECT_EQ(CFileDialog::lastAsked()->kind, CFileDialog::Kind::save);
  EXPECT_EQ(frame->windowTitle(), "Tarv Configuration Editor - " + path);
  EXPECT_TRUE(std::filesystem::exists(path.toStdString()));
  EXPECT_FALSE(frame->document().dirty());

  // The document was just saved, so New discards it without asking.
  run(57600);
  EXPECT_EQ(frame->windowTitle(), "Tarv Configuration Editor");
  EXPECT_EQ(list->rowCount(), 0);
  EXPECT_FALSE(frame->document().named());

  CFileDialog::setNextFileName(path);
  run(57601);
  EXPECT_EQ(CFileDialog::lastAsked()->kind, CFileDialog::Kind::open);
  EXPECT_EQ(frame->windowTitle(), "Tarv Configuration Editor - " + path);
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(cell(1, 4), "Beam two");

  // Saving a named document asks for no name and commits.
  startEdit(0, 4);
  type("Beam one");
  key(Qt::Key_Return);
  // The record of dialogs keeps growing through the test, so the count before is compared with the
  // count after.
  const std::size_t dialogs = CFileDialog::asked().size();
  run(57603);
  EXPECT_EQ(CFileDialog::asked().size(), dialogs);
  // Read from the file by another program while the document is still open, which shows that the
  // save was committed.
  EXPECT_EQ(tarv::testing::sqlite3(path.toStdString(), "SELECT description FROM service_areas ORDER BY id;"),
            "Beam one\nBeam two\n");

  // The recent files list offers it in the File menu.
  run(57600);
  QAction* recent = nullptr;
  std::vector<int> file_menu;
  for (QAction* a : frame->menuBar()->actions().constFirst()->menu()->actions()) {
    file_menu.push_back(a->isSeparator() ? 0 : a->property("command").toInt());
    if (a->property("command").toInt() == 57616) recent = a;
  }
  // The recent file stands between two separators. The path was both saved and opened, yet it is
  // listed once.
  EXPECT_THAT(file_menu, ElementsAre(57600, 57601, 57603, 0, 57616, 0, 57665));
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->text(), "&1 " + path);
  // Opens the file directly; no file name is set for a dialog here.
  recent->trigger();
  EXPECT_EQ(list->rowCount(), 2);
  EXPECT_EQ(frame->windowTitle(), "Tarv Configuration Editor - " + path);
}

TEST_F(main_frame, the_save_prompt_guards_new_open_and_close) {
  insertRows(1);
  // Cancel stops New.
  CMessageBox::setNextAnswer(QMessageBox::Cancel);
  // The inserted row makes the document changed, so New has to ask first, and Cancel keeps the
  // row.
  run(57600);
  const auto box = CMessageBox::lastAsked();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Configuration Changed!");
  EXPECT_EQ(box->text, "The configuration has changed, would you like to save?");
  EXPECT_EQ(box->icon, QMessageBox::Question);
  EXPECT_EQ(box->buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(list->rowCount(), 1);

  // Yes with a cancelled save dialog stops Open before its own dialog.
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  // Choosing Yes and then giving no name counts as not saved. The command must stop there, or the
  // row would be lost.
  CFileDialog::setNextFileName(QString());
  run(57601);
  EXPECT_EQ(CFileDialog::asked().size(), 1u) << "only the save dialog";
  EXPECT_EQ(list->rowCount(), 1);

  // Cancel on close keeps the window.
  CMessageBox::setNextAnswer(QMessageBox::Cancel);
  EXPECT_FALSE(frame->close());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Configuration Changed!");

  // Yes saves, then New goes on.
  CMessageBox::setNextAnswer(QMessageBox::Yes);
  const QString path = QString::fromStdString(tmp.dir().file("kept.tarv-config"));
  CFileDialog::setNextFileName(path);
  run(57600);
  EXPECT_EQ(list->rowCount(), 0);
  // The inserted row is in the file, so the save took place before New emptied the list.
  EXPECT_EQ(tarv::testing::sqlite3(path.toStdString(), "SELECT count(*) FROM service_areas;"), "1\n");

  // No discards, and Exit closes the window.
  insertRows(1);
  CMessageBox::setNextAnswer(QMessageBox::No);
  run(57665);
  // Waits on the event loop, so the window need not be gone by the time the command returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 2000));
}

TEST_F(main_frame, a_refused_upgrade_opens_a_new_document_and_other_failures_leave_none) {
  // An unversioned database: the upgrade is asked for.
  const std::string old_path = tmp.dir().file("old.tarv-config");
  {
    // The scope destroys this document before the file is altered from outside and opened again by
    // the window.
    editor::tarv_document old;
    old.create_new();
    old.save(old_path);
  }
  // Without this property the file counts as older than the current version.
  tarv::testing::sqlite3(old_path, "DELETE FROM properties WHERE name = 'tce_database_version';");
  CFileDialog::setNextFileName(QString::fromStdString(old_path));
  // Two boxes follow each other, and the answers are used in the order given: No to the upgrade,
  // then Ok to the failure.
  CMessageBox::setNextAnswer(QMessageBox::No);
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  run(57601);
  ASSERT_EQ(CMessageBox::asked().size(), 2u);
  EXPECT_EQ(CMessageBox::asked()[0].title, "Confirmation");
  EXPECT_EQ(CMessageBox::asked()[0].text,
            "You are attempting to open a down-rev database, continuing will upgrade it to the latest "
            "version.\nAre you sure?");
  EXPECT_EQ(CMessageBox::asked()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(CMessageBox::asked()[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(CMessageBox::asked()[1].title, "Open Failed");
  EXPECT_EQ(CMessageBox::asked()[1].text, "Cannot open a down-rev database.");
  // Refusing the upgrade is handled apart from other failures: the window goes on with a new,
  // unnamed document.
  EXPECT_TRUE(frame->document().is_open());
  EXPECT_FALSE(frame->document().named());
  EXPECT_EQ(frame->windowTitle(), "Tarv Configuration Editor");

  // A newer database: no document afterwards, and commands say so.
  tarv::testing::sqlite3(old_path, "INSERT INTO properties VALUES ('tce_database_version', 2);");
  CFileDialog::setNextFileName(QString::fromStdString(old_path));
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  run(57601);
  EXPECT_EQ(CMessageBox::lastAsked()->title, "Error Occured");
  EXPECT_EQ(CMessageBox::lastAsked()->text, "Unsupported TCE database version!");
  // Version 2 is newer than the program supports. The previous document is gone and none takes its
  // place, so Insert below fails until New creates one.
  EXPECT_FALSE(frame->document().is_open());
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  run(32774);
  EXPECT_EQ(CMessageBox::lastAsked()->text, "database not open");
  run(57600);
  EXPECT_TRUE(frame->document().is_open());
}

// ---- dialogs ----

TEST_F(main_frame, properties_show_the_settings_and_ok_writes_them) {
  // Shows that the function ran past the check for missing fields, since a failed ASSERT inside it
  // would leave that function but not the test.
  bool checked = false;
  whenModal<CPropertiesDlg>([&](CPropertiesDlg* dialog) {
    const auto field = [&](int id) -> QWidget* {
      for (auto* child : dialog->findChildren<QWidget*>()) {
        if (child->property("controlId").toInt() == id) return child;
      }
      return nullptr;
    };
    EXPECT_EQ(dialog->windowTitle(), "Properties");
    EXPECT_EQ(dialog->property("controlId").toInt(), 203);
    // The cast gives null for a missing field and for one of the wrong kind, and the ASSERT below
    // stops before either is used.
    auto* address = qobject_cast<QLineEdit*>(field(1006));
    auto* tos = qobject_cast<QCheckBox*>(field(1047));
    auto* wan = qobject_cast<QCheckBox*>(field(1046));
    auto* rate = qobject_cast<QLineEdit*>(field(1031));
    ASSERT_TRUE(address && tos && wan && rate);
    EXPECT_EQ(tos->text(), "Enable TOS Tagging");
    EXPECT_EQ(wan->text(), "WAN Transfer Protocol");
    EXPECT_EQ(address->text(), "");
    EXPECT_TRUE(tos->isChecked() && wan->isChecked());
    EXPECT_EQ(rate->text(), "256");
    EXPECT_TRUE(rate->isEnabled());
    QTest::mouseClick(wan, Qt::LeftButton);
    EXPECT_FALSE(rate->isEnabled()) << "the rate is for the wide-area transfer only";
    // The second click turns the transfer on again, so the rate can be edited and the setting is
    // stored as 1.
    QTest::mouseClick(wan, Qt::LeftButton);
    rate->selectAll();
    // The field refuses the x as it is typed and keeps the digits around it.
    QTest::keyClicks(rate, "1x28");
    EXPECT_EQ(rate->text(), "128");
    QTest::keyClicks(address, "10.78.5");
    CMessageBox::setNextAnswer(QMessageBox::Ok);
    // Three numbers are not an address. The box takes the waiting answer, and the dialog stays up
    // with its text, which the next keys complete to 10.78.5.2.
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible()) << "an incomplete address keeps the dialog open";
    QTest::keyClicks(address, ".2");
    QTest::mouseClick(tos, Qt::LeftButton);
    checked = true;
    dialog->accept();
  });
  run(32799);
  ASSERT_TRUE(checked);
  auto& document = frame->document();
  // One byte for each number: 10 is 0A, 78 is 4E, then 05 and 02.
  EXPECT_EQ(document.get_int_property("address"), 0x0A4E0502);
  EXPECT_EQ(document.get_int_property("wan-rate"), 128);
  EXPECT_EQ(document.get_int_property("wan-enable"), 1);
  EXPECT_EQ(document.get_int_property("tos-enable"), 0);
  EXPECT_FALSE(document.dirty());
  // The refusal of the incomplete address is still the last box, so the second OK raised none.
  EXPECT_THAT(CMessageBox::lastAsked()->text.toStdString(), testing::StartsWith("The TARV unit's IP address"));
}

TEST_F(main_frame, about_shows_the_version_or_nothing) {
  QString shown;
  whenModal<CAboutDlg>([&](CAboutDlg* dialog) {
    EXPECT_EQ(dialog->property("controlId").toInt(), 214);
    // Copied out here because the dialog may no longer exist once the command has returned.
    shown = dialog->findChild<QLabel*>("version")->text();
    EXPECT_EQ(dialog->findChild<QLabel*>("product")->text().count('\n'), 1) << "two lines";
    dialog->accept();
  });
  run(57664);
  EXPECT_EQ(shown, QString("version ") + tarv::file_version) << "the program's own four numbers";

  // The version belongs to the application, not to the window, so the next About command sees the
  // change. With no version there is no dialog; if one opened, nothing here would close it and the
  // command would not return.
  QCoreApplication::setApplicationVersion("");
  run(57664);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Two numbers where four are needed, so a box comes up in place of the dialog.
  QCoreApplication::setApplicationVersion("1.5");
  CMessageBox::setNextAnswer(QMessageBox::Ok);
  run(57664);
  EXPECT_EQ(CMessageBox::lastAsked()->text, "Version information is corrupt!");
}

// ---- a look at it ----

TEST_F(main_frame, screenshot_of_a_small_document) {
  const std::string path = tmp.dir().file("screenshot.tarv-config");
  {
    // A separate document, saved and destroyed before the window opens the file.
    editor::tarv_document document;
    document.create_new();
    const editor::service_area_row rows[] = {
        {1, -97000000, 1, 11700000000, 250000, "Atlantic West", "", 2},
        {2, 15000000, 2, 12100000000, 500000, "Europe East", "rxPol=Co\nlnbVolt=18\nlnbTone=On\n", 2},
        {3, -30500000, 0, 3950000000, 36000000, "Atlantic Backup", "rfselect=c0043", 0},
    };
    for (const auto& r : rows) document.insert_service_area(r);
    document.save(path);
  }
  frame->openDocument(QString::fromStdString(path));
  ASSERT_EQ(list->rowCount(), 3);
  // Selects a row so that the picture also shows the highlight.
  click(1, 4);
  const QPixmap shot = frame->grab();
  EXPECT_GE(shot.width(), 600);
  const QImage image = shot.toImage();
  std::set<QRgb> colours;
  // Each third pixel in both directions is enough to tell a drawn window from a blank one.
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 8u) << "not blank";
  // The directory is fixed when the test is compiled and lies apart from the test's own temporary
  // one, so the picture can be looked at afterwards.
  const QString dir = QStringLiteral(TARV_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  EXPECT_TRUE(shot.save(dir + "/TarvCfgEdit-main-window.png"));
}

}  // namespace
