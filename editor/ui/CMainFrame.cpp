#include "editor/ui/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <stdexcept>

#include "common/qt/CFileDialog.h"
#include "common/qt/CMessageBox.h"
#include "editor/transfer/communication_settings.h"
#include "editor/ui/app_icon.h"
#include "editor/ui/commands.h"
#include "editor/ui/service_area_text.h"

namespace cmd = editor::command;

namespace {

const QString titleBase = QStringLiteral("Tarv Configuration Editor");
const QString configurationFilter = QStringLiteral("Tarv Configurations (*.tarv-config)");
const QString configurationSuffix = QStringLiteral("tarv-config");
const QString errorTitle = QStringLiteral("Error Occured");
constexpr int recentFilesKept = cmd::recent_file_count;

QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

QStringList rowTexts(const editor::service_area_row& row) {
  QStringList texts;
  for (const std::string& column : editor::column_texts(row)) texts << QString::fromStdString(column);
  return texts;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  m_dialogs = standard_editing_dialogs([this]() -> std::optional<editor::communication_settings> {
    if (!m_document.is_open()) return std::nullopt;
    return editor::settings_of(m_document);
  });
  setWindowIcon(tarvCfgEditIcon());
  // Only the list has a context menu; the frame offers none of its own.
  setContextMenuPolicy(Qt::NoContextMenu);
  createList();
  createActions();
  createMenus();
  createContextMenu();
  createAccelerators();
  createToolBar();
  createStatusBar();
  readSettings();
  setTitle();
  try {
    m_document.create_new();
  } catch (const std::exception& failure) {
    showError(errorTitle, QString::fromUtf8(failure.what()));
  }
}

CMainFrame::~CMainFrame() = default;

// ---- construction ----

void CMainFrame::createList() {
  m_list = new CCustomListViewCtrl(*this, this);
  m_list->setColumnCount(editor::list_column_count);
  QStringList titles;
  for (const auto& column : editor::list_columns) titles << QString::fromLatin1(column.title);
  m_list->setHorizontalHeaderLabels(titles);
  // The classic widths, widened where this font needs more for a title or a
  // typical text.
  const char* typical[editor::list_column_count] = {
      "180.0\u00B0W", "Horizontal", "14250.000000MHz", "36000.000KHz", "", "Ku-Band", ""};
  const QFontMetrics cells = m_list->fontMetrics();
  const QFontMetrics header = m_list->horizontalHeader()->fontMetrics();
  for (int column = 0; column < editor::list_column_count; ++column) {
    const int needed = std::max(cells.horizontalAdvance(QString::fromUtf8(typical[column])) + 12,
                                header.horizontalAdvance(titles[column]) + 16);
    m_list->setColumnWidth(column, std::max(editor::list_columns[column].width, needed));
  }
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QWidget::customContextMenuRequested, this, &CMainFrame::showContextMenu);
  setCentralWidget(m_list);
}

// Builds an action that sends its command number to onCommand(). A prompt holds two parts split by
// a newline: "Save the file\nSave" would give the first part as status tip and the second as
// tooltip.
QAction* CMainFrame::makeAction(const QString& caption, int command) {
  auto* action = new QAction(caption, this);
  action->setProperty("command", command);
  const QString prompt = text(cmd::prompt(command));
  if (!prompt.isEmpty()) {
    action->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
    action->setToolTip(prompt.section(QLatin1Char('\n'), 1, 1));
  }
  connect(action, &QAction::triggered, this, [this, command] { onCommand(command); });
  return action;
}

void CMainFrame::createActions() {
  for (const auto& popup : cmd::main_menu()) {
    for (const auto& item : popup.items) {
      if (item.command != 0) m_actions.insert(item.command, makeAction(text(item.caption), item.command));
    }
  }
  for (const int command : {cmd::view_toolbar, cmd::view_status_bar}) {
    m_actions[command]->setCheckable(true);
    m_actions[command]->setChecked(true);
  }
  const std::pair<int, QStyle::StandardPixmap> icons[] = {
      {cmd::file_new, QStyle::SP_FileIcon},
      {cmd::file_open, QStyle::SP_DirOpenIcon},
      {cmd::file_save, QStyle::SP_DialogSaveButton},
      {cmd::download, QStyle::SP_ArrowDown},
      {cmd::upload, QStyle::SP_ArrowUp},
      {cmd::modem_config, QStyle::SP_DriveNetIcon},
      {cmd::service_bounds, QStyle::SP_FileDialogContentsView},
      {cmd::app_about, QStyle::SP_MessageBoxQuestion},
  };
  for (const auto& [command, pixmap] : icons) m_actions[command]->setIcon(style()->standardIcon(pixmap));
}

void CMainFrame::createMenus() {
  for (const auto& popup : cmd::main_menu()) {
    QMenu* menu = menuBar()->addMenu(text(popup.caption));
    for (const auto& item : popup.items) {
      if (item.command == 0) {
        menu->addSeparator();
      } else {
        menu->addAction(m_actions[item.command]);
      }
    }
  }
  // Relies on the first popup being the File menu and on app_exit being in it:
  // refreshRecentFiles() inserts its entries there, just before Exit.
  m_fileMenu = menuBar()->actions().constFirst()->menu();
  m_exitAction = m_actions[cmd::app_exit];
}

void CMainFrame::createContextMenu() {
  m_contextMenu = new QMenu(this);
  m_contextMenu->setObjectName("contextMenu211");
  for (const auto& item : cmd::context_menu()) {
    if (item.command == 0) {
      m_contextMenu->addSeparator();
    } else {
      // These are separate actions with captions of their own. They are not entered in m_actions,
      // so commandAction() does not find them and they carry no icons.
      m_contextMenu->addAction(makeAction(text(item.caption), item.command));
    }
  }
}

void CMainFrame::createAccelerators() {
  QList<QKeySequence> keys;
  for (const auto& accelerator : cmd::accelerators()) {
    keys << QKeySequence(text(accelerator.key), QKeySequence::PortableText);
    auto* shortcut = new QShortcut(keys.constLast(), this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setProperty("command", accelerator.command);
    const int command = accelerator.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { onCommand(command); });
  }
  m_list->setCommandKeys(keys);
}

void CMainFrame::createToolBar() {
  m_toolBar = new QToolBar(tr("Toolbar"), this);
  // saveState() and restoreState() recognise a toolbar by its object name, so changing this name
  // loses the stored toolbar state.
  m_toolBar->setObjectName("toolBar128");
  m_toolBar->setIconSize(QSize(16, 15));
  m_toolBar->setMovable(false);
  m_toolBar->setFloatable(false);
  for (const int command : cmd::toolbar_buttons()) {
    if (command == 0) {
      m_toolBar->addSeparator();
    } else {
      m_toolBar->addAction(m_actions[command]);
    }
  }
  addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void CMainFrame::createStatusBar() {
  // "Ready" whenever no prompt is shown.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    // An empty message means that a prompt has gone. Showing "Ready" emits the signal again, but
    // with text, so the handler does not loop.
    if (message.isEmpty()) statusBar()->showMessage(tr("Ready"));
  });
  statusBar()->showMessage(tr("Ready"));
}

void CMainFrame::readSettings() {
  QSettings settings;
  // On a first run the stored value is empty and restoreGeometry() returns false, which selects
  // the default size.
  if (!restoreGeometry(settings.value("geometry").toByteArray())) resize(960, 420);
  restoreState(settings.value("windowState").toByteArray());
  // restoreState() may have hidden the toolbar, so the check marks are taken from the result.
  // isHidden() is needed because isVisible() is false for every child until the frame itself is
  // shown.
  m_actions[cmd::view_toolbar]->setChecked(!m_toolBar->isHidden());
  m_actions[cmd::view_status_bar]->setChecked(!statusBar()->isHidden());
  refreshRecentFiles();
}

void CMainFrame::writeSettings() {
  QSettings settings;
  settings.setValue("geometry", saveGeometry());
  settings.setValue("windowState", saveState());
}

void CMainFrame::refreshRecentFiles() {
  qDeleteAll(m_recentActions);
  m_recentActions.clear();
  delete m_recentSeparator;
  m_recentSeparator = nullptr;
  const QStringList files = QSettings().value("recentFiles").toStringList();
  for (int index = 0; index < files.size() && index < recentFilesKept; ++index) {
    QAction* action =
        makeAction(QStringLiteral("&%1 %2").arg(index + 1).arg(files[index]), cmd::recent_file_first + index);
    action->setData(files[index]);
    m_fileMenu->insertAction(m_exitAction, action);
    m_recentActions.append(action);
  }
  if (!m_recentActions.isEmpty()) m_recentSeparator = m_fileMenu->insertSeparator(m_exitAction);
}

void CMainFrame::rememberRecentFile(const QString& path) {
  QSettings settings;
  QStringList files = settings.value("recentFiles").toStringList();
  // Removing before prepending moves a known path to the front without a duplicate: opening b with
  // [a, b, c] stored gives [b, a, c]. The oldest entries then drop off the end.
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > recentFilesKept) files.removeLast();
  settings.setValue("recentFiles", files);
  refreshRecentFiles();
}

QAction* CMainFrame::commandAction(int command) const { return m_actions.value(command, nullptr); }

void CMainFrame::setTitle(const QString& suffix) { setWindowTitle(titleBase + suffix); }

void CMainFrame::showError(const QString& title, const QString& message) {
  CMessageBox::ask(this, QMessageBox::Critical, title, message, QMessageBox::Ok);
}

// The list reports the position in coordinates of its viewport, which begins below the header, so
// the viewport must do the mapping.
void CMainFrame::showContextMenu(const QPoint& at) { m_contextMenu->popup(m_list->viewport()->mapToGlobal(at)); }

// ---- the list ----

void CMainFrame::fillList() {
  m_list->setRowCount(0);
  if (!m_document.is_open()) return;
  for (const auto& row : m_document.read_service_areas()) appendListRow(row);
}

void CMainFrame::appendListRow(const editor::service_area_row& row) { m_list->appendRow(row.id, rowTexts(row)); }

// Decides whether a cell may be edited, and fills in the choices for columns with a fixed set of
// values. Returning true without choices leaves free text.
bool CMainFrame::beginLabelEdit(CCustomListViewCtrl::LabelEdit& edit) {
  const auto choices = [&edit](const auto& entries) {
    for (const auto entry : entries) edit.choices << text(entry);
  };
  switch (edit.column) {
    case editor::polarization_column:
      choices(editor::polarization_choices);
      return true;
    case editor::band_column:
      choices(editor::band_choices);
      return true;
    case editor::options_column:
      return false;  // edited through the Optional Settings dialog
    default:
      return true;
  }
}

bool CMainFrame::endLabelEdit(int row, int column, const std::optional<QString>& typed) {
  using editor::service_area_column;
  static const service_area_column columns[] = {service_area_column::position,    service_area_column::polarization,
                                                service_area_column::frequency,   service_area_column::bandwidth,
                                                service_area_column::description, service_area_column::freqbands};
  if (!typed) return true;
  if (column < 0 || column >= editor::options_column) return false;
  try {
    m_document.update_service_area_field(m_list->rowId(row), columns[column], typed->toStdString());
    return true;
  } catch (const std::exception& failure) {
    showError(QStringLiteral("Edit Failed"), QString::fromUtf8(failure.what()));
    return false;
  }
}

// Returns the id of the one selected row. For none or several it throws, and onCommand() shows the
// given message, so the handlers need no check of their own.
std::int64_t CMainFrame::singleSelection(const char* message) const {
  const QList<int> rows = m_list->selectedRowNumbers();
  if (rows.size() != 1) throw std::runtime_error(message);
  return m_list->rowId(rows.constFirst());
}

// ---- commands ----

void CMainFrame::onCommand(int command) {
  if (m_transferring) return;
  if (m_list->isEditing()) m_list->endEdit(true);
  const bool wasBusy = std::exchange(m_busy, true);
  try {
    if (command >= cmd::recent_file_first && command < cmd::recent_file_first + cmd::recent_file_count) {
      onRecentFile(command - cmd::recent_file_first);
    } else if (const Handler handler = handlers().value(command, nullptr)) {
      (this->*handler)();
    }
  } catch (const std::exception& failure) {
    showError(errorTitle, QString::fromUtf8(failure.what()));
  }
  m_busy = wasBusy;
}

// True means that the caller may discard the document: nothing was unsaved, the user chose No, or
// the save succeeded. Cancel, a failed save and a dismissed file dialog all give false.
bool CMainFrame::promptSave() {
  if (!m_document.is_open() || !m_document.dirty()) return true;
  const auto answer = CMessageBox::ask(this, QMessageBox::Question, QStringLiteral("Configuration Changed!"),
                                       QStringLiteral("The configuration has changed, would you like to save?"),
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) return save();
  return answer == QMessageBox::No;
}

// Catches its own exceptions because closeEvent() also gets here through promptSave(), outside the
// handling in onCommand().
bool CMainFrame::save() {
  try {
    if (m_document.named()) {
      m_document.save();
      return true;
    }
    // Reached only for a document without a name yet. The title and the recent list change here
    // alone, since later saves keep the same path.
    const QString path = CFileDialog::getSaveFileName(this, configurationFilter, configurationSuffix);
    if (path.isEmpty()) return false;
    m_document.save(path.toStdString());
    setTitle(QStringLiteral(" - ") + path);
    rememberRecentFile(path);
    return true;
  } catch (const std::exception& failure) {
    showError(errorTitle, QString::fromUtf8(failure.what()));
    return false;
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The pending edit must be committed before promptSave() looks at dirty(), or the last typed
  // value could be lost without a question.
  if (m_list->isEditing()) m_list->endEdit(true);
  if (m_busy || !promptSave()) {
    event->ignore();
    return;
  }
  writeSettings();
  event->accept();
}

void CMainFrame::onFileNew() {
  if (!promptSave()) return;
  if (m_document.is_open()) m_document.close();
  // Clears the list and the title while no document is open, so that they are already right if
  // create_new() throws.
  fillList();
  setTitle();
  m_document.create_new();
  fillList();
}

void CMainFrame::onFileOpen() {
  if (!promptSave()) return;
  const QString path = CFileDialog::getOpenFileName(this, configurationFilter, configurationSuffix);
  if (!path.isEmpty()) openDocument(path);
}

void CMainFrame::onRecentFile(int index) {
  if (index >= m_recentActions.size() || !promptSave()) return;
  // toString() yields a QString separate from the action. That matters because a successful open
  // rebuilds the recent entries and deletes this action before the path is last used.
  openDocument(m_recentActions[index]->data().toString());
}

// Replaces the current document; callers must have passed promptSave() first, because it is closed
// before the new file is tried. If opening fails, the list is already empty and the title bare.
void CMainFrame::openDocument(const QString& path) {
  try {
    if (m_document.is_open()) m_document.close();
    fillList();
    setTitle();
    try {
      // The callback lets the document ask, in the middle of opening, whether an older database
      // may be upgraded.
      m_document.open_file(path.toStdString(), [this] {
        return CMessageBox::ask(this, QMessageBox::Warning, QStringLiteral("Confirmation"),
                                QStringLiteral("You are attempting to open a down-rev database, continuing will "
                                               "upgrade it to the latest version.\nAre you sure?"),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
      });
    } catch (const editor::tarv_document::open_downrev_error& refused) {
      showError(QStringLiteral("Open Failed"), QString::fromUtf8(refused.what()));
      m_document.create_new();
      fillList();
      return;
    } catch (...) {
      // A failed upgrade leaves nothing of itself: the file is as it was.
      if (m_document.is_open()) m_document.close();
      // Passed on to the outer handler, which shows the message. The title and the recent list are
      // left alone, as they change only after a successful open.
      throw;
    }
    fillList();
    setTitle(QStringLiteral(" - ") + path);
    rememberRecentFile(path);
  } catch (const std::exception& failure) {
    showError(errorTitle, QString::fromUtf8(failure.what()));
  }
}

void CMainFrame::onFileSave() { save(); }

// Posted, not called directly: onCommand() holds m_busy while this handler runs, so closeEvent()
// would ignore an immediate close.
void CMainFrame::onExit() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

void CMainFrame::onInsert() {
  const std::int64_t id = m_document.add_service_area();
  // The new row is read back from the document, so the list shows the values actually stored.
  if (const auto row = m_document.read_service_area(id)) appendListRow(*row);
}

void CMainFrame::onDelete() {
  const QList<int> rows = m_list->selectedRowNumbers();
  // Bottom up, so that the rows still to go keep their places.
  for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
    // The document goes first: if it throws, the row stays in the list, and only areas already
    // deleted have lost theirs.
    m_document.delete_service_area(m_list->rowId(*row));
    m_list->removeRow(*row);
  }
}

void CMainFrame::onModemConfig() {
  const std::int64_t id =
      singleSelection("One and only one service area must be selected to edit its modem configuration.");
  // This dialog receives the document itself and the id, while the converter and optional settings
  // dialogs edit a local copy that is written back here.
  m_dialogs->modemConfig(this, m_document, id);
}

void CMainFrame::onRfConverter() {
  const std::int64_t id =
      singleSelection("One and only one Service Area must be selected to edit its Frequency Converter configuration.");
  editor::converter_profile profile = m_document.get_converter(id);
  if (m_dialogs->converter(this, profile)) m_document.put_converter(id, profile);
}

void CMainFrame::onOptionalSettings() {
  const std::int64_t id =
      singleSelection("One and only one service area must be selected to edit its optional settings.");
  const int row = m_list->selectedRowNumbers().constFirst();
  const auto area = m_document.read_service_area(id);
  if (!area) return;
  std::string options = area->options;
  if (!m_dialogs->optionalSettings(this, options)) return;
  m_document.update_service_area_field(id, editor::service_area_column::options, options);
  if (QTableWidgetItem* cell = m_list->item(row, editor::options_column)) {
    cell->setText(QString::fromStdString(editor::options_text(options)));
  }
}

void CMainFrame::onViewToolBar() {
  m_toolBar->setVisible(m_toolBar->isHidden());
  // A click on the menu item has already flipped its check mark, but a shortcut has not; setting
  // it from the real state suits both. setChecked() does not emit triggered, so the command does
  // not run again.
  m_actions[cmd::view_toolbar]->setChecked(!m_toolBar->isHidden());
}

void CMainFrame::onViewStatusBar() {
  statusBar()->setVisible(statusBar()->isHidden());
  m_actions[cmd::view_status_bar]->setChecked(!statusBar()->isHidden());
}
