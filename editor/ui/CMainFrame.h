#pragma once
// TarvCfgEdit's main window. It owns the open configuration document, shows
// its service area table in an editable list, and runs every command of its
// menus, toolbar, accelerators and the list's context menu. Each action
// carries its command number (property "command"), and onCommand() runs a
// command by number as they do. A command that fails shows the failure's
// text in a box titled "Error Occured".

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "editor/document/tarv_document.h"
#include "editor/ui/CCustomListViewCtrl.h"
#include "editor/ui/editing_dialogs.h"

class QAction;
class QMenu;
class QToolBar;

namespace editor {
struct communication_settings;
struct transfer_host;
}  // namespace editor

class CMainFrame : public QMainWindow, private CCustomListViewCtrl::Parent {
  Q_OBJECT

 public:
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The action of a command in the main menu (and on the toolbar), or null.
  QAction* commandAction(int command) const;
  QMenu* contextMenu() const { return m_contextMenu; }
  QToolBar* toolBar() const { return m_toolBar; }
  CCustomListViewCtrl* list() const { return m_list; }
  editor::tarv_document& document() { return m_document; }

  // Runs a command as its menu item, button or key does.
  void onCommand(int command);
  // Opens a document as Open does after its file dialog (the command line's
  // document, a recent file).
  void openDocument(const QString& path);
  // The Save command: false when the save did not complete.
  bool save();
  // Replaces the dialogs that edit a service area's details.
  void setEditingDialogs(std::unique_ptr<editing_dialogs> dialogs) { m_dialogs = std::move(dialogs); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  using Handler = void (CMainFrame::*)();

  void createActions();
  void createMenus();
  void createContextMenu();
  void createAccelerators();
  void createToolBar();
  void createStatusBar();
  void createList();
  void readSettings();
  void writeSettings();

  QAction* makeAction(const QString& caption, int command);
  void showContextMenu(const QPoint& at);
  void refreshRecentFiles();
  void rememberRecentFile(const QString& path);
  void setTitle(const QString& suffix = QString());
  // Asks to save a changed document; false when the command must stop.
  bool promptSave();
  void fillList();
  void appendListRow(const editor::service_area_row& row);
  // The id of the one selected row; otherwise fails with the message.
  std::int64_t singleSelection(const char* message) const;
  void showError(const QString& title, const QString& text);
  // The Properties dialog; OK writes the settings to the document.
  void editProperties();
  // The document's communication settings, asking for the unit's address
  // first when there is none.
  editor::communication_settings transferSettings();
  // Runs a transfer with its progress window. The status bar then says how
  // it ended: what (e.g. "Upload to 10.78.0.2") followed by the outcome the
  // operation returns ("completed: 9 files", "cancelled"), or by " failed: "
  // and the failure's text, which is also shown in a box with the title
  // given.
  void runTransfer(const QString& what, const QString& failureTitle,
                   const std::function<QString(editor::transfer_host&)>& operation);

  // CCustomListViewCtrl::Parent
  bool beginLabelEdit(CCustomListViewCtrl::LabelEdit& edit) override;
  bool endLabelEdit(int row, int column, const std::optional<QString>& text) override;

  // Commands.
  void onFileNew();
  void onFileOpen();
  void onFileSave();
  void onExit();
  void onRecentFile(int index);
  void onInsert();
  void onDelete();
  void onModemConfig();
  void onServiceBounds();
  void onCoordinatedAreas();
  void onRfConverter();
  void onOptionalSettings();
  void onProperties();
  void onDownload();
  void onUpload();
  void onDownloadEventLog();
  void onDownloadTrackingLog();
  void onClearEventLog();
  void onClearTrackingLog();
  void onUploadApplicationCode();
  void onViewToolBar();
  void onViewStatusBar();
  void onImportModemConfig();
  void onExportModemConfig();
  void onImportServiceBounds();
  void onExportServiceBounds();
  void onImportCoordinatedAreas();
  void onExportCoordinatedAreas();
  void onAbout();

  static const QMap<int, Handler>& handlers();

  editor::tarv_document m_document;
  std::unique_ptr<editing_dialogs> m_dialogs;
  CCustomListViewCtrl* m_list = nullptr;
  QMenu* m_fileMenu = nullptr;
  QAction* m_exitAction = nullptr;
  QMenu* m_contextMenu = nullptr;
  QToolBar* m_toolBar = nullptr;
  QMap<int, QAction*> m_actions;
  QList<QAction*> m_recentActions;
  QAction* m_recentSeparator = nullptr;
  // A command is running: the window does not close under it.
  bool m_busy = false;
  // A transfer is running: no other command starts.
  bool m_transferring = false;
};
