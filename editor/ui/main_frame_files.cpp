// The main window's commands on the service area details, the exchange
// files, the properties and the About box, and the table of every command.

#include <QCoreApplication>
#include <sstream>
#include <stdexcept>

#include "common/qt/CFileDialog.h"
#include "editor/document/geo_records.h"
#include "editor/exchange/file_bytes.h"
#include "editor/exchange/modem_config_text.h"
#include "editor/ui/CAboutDlg.h"
#include "editor/ui/CMainFrame.h"
#include "editor/ui/CPropertiesDlg.h"
#include "editor/ui/about_version.h"
#include "editor/ui/commands.h"
#include "editor/ui/properties_form.h"

namespace cmd = editor::command;

namespace {

// The filter and default suffix that the open and save dialogs take for one kind of file, kept
// together so that import and export of that kind offer the same choice.
struct exchange_file {
  QString filter;
  QString suffix;
};

const exchange_file modemConfigFile{QStringLiteral("Modem config files (*.txt)"), QStringLiteral("txt")};
const exchange_file serviceBoundsFile{QStringLiteral("Service bounds files (*.sbm)"), QStringLiteral("sbm")};
const exchange_file coordinatedAreasFile{QStringLiteral("Coordinated area files (*.cam)"), QStringLiteral("cam")};

// The file to read, or none when the operator cancelled.
std::optional<std::string> fileToRead(QWidget* owner, const exchange_file& file) {
  const QString path = CFileDialog::getOpenFileName(owner, file.filter, file.suffix);
  if (path.isEmpty()) return std::nullopt;
  // toStdString gives UTF-8, so the path is passed on in that encoding.
  return path.toStdString();
}

std::optional<std::string> fileToWrite(QWidget* owner, const exchange_file& file) {
  const QString path = CFileDialog::getSaveFileName(owner, file.filter, file.suffix);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

// Views the text's characters as bytes without copying them. The string must outlive the span; a
// temporary lasts only to the end of the full expression that makes it.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Edits a decoded copy of the selected service area's bounds. The document is written only when
// the dialog reports true, so a cancelled edit leaves the stored bytes alone.
void CMainFrame::onServiceBounds() {
  const std::int64_t id = singleSelection("One and only one service area must be selected to edit its service bounds.");
  std::vector<kvnd::geo::bound_record> bounds;
  // A service area without stored bounds opens the dialog with an empty list.
  if (m_document.has_service_bounds(id)) bounds = editor::decode_service_bounds(m_document.get_service_bounds(id));
  if (m_dialogs->serviceBounds(this, bounds)) m_document.put_service_bounds(id, editor::encode_service_bounds(bounds));
}

// Works like onServiceBounds but needs no selection: the document is asked for the coordinated
// areas without an id.
void CMainFrame::onCoordinatedAreas() {
  auto areas = editor::decode_coordinated_areas(m_document.get_coordinated_areas());
  if (m_dialogs->coordinatedAreas(this, areas)) {
    m_document.put_coordinated_areas(editor::encode_coordinated_areas(areas));
  }
}

void CMainFrame::onProperties() { editProperties(); }

// Serves both the menu command and the transfers, which come here through transferSettings when
// they need the properties edited. The dialog works on its own form, and the document changes only
// after it is accepted.
void CMainFrame::editProperties() {
  CPropertiesDlg dialog(editor::read_properties_form(m_document), this);
  if (dialog.exec() == QDialog::Accepted) editor::write_properties_form(m_document, dialog.form());
}

// The selection is settled before the file dialog opens, so the id is known by the time a file is
// chosen. Cancelling the dialog returns before the document is touched.
void CMainFrame::onImportModemConfig() {
  const std::int64_t id =
      singleSelection("One and only one service area must be selected to import its modem configuration.");
  const auto path = fileToRead(this, modemConfigFile);
  if (!path) return;
  const auto content = editor::load_file_bytes(*path);
  // The parser reads from a stream, so the loaded bytes are copied into a string that backs it.
  // The file has been read completely before parsing starts.
  std::istringstream in(std::string(content.begin(), content.end()));
  editor::read_modem_config_text(m_document, id, in);
}

void CMainFrame::onExportModemConfig() {
  const std::int64_t id =
      singleSelection("One and only one service area must be selected to export its modem configuration.");
  const auto path = fileToWrite(this, modemConfigFile);
  if (!path) return;
  // The whole text is built in memory and stored afterwards, so an exception while writing it
  // leaves this function before any byte is stored.
  std::ostringstream out;
  editor::write_modem_config_text(m_document, id, out);
  // The string returned by str() is a temporary that lives until this statement ends, which is
  // long enough for the span made from it.
  editor::store_file_bytes(*path, bytesOf(out.str()));
}

void CMainFrame::onImportServiceBounds() {
  const std::int64_t id =
      singleSelection("One and only one service area must be selected to import its service bounds.");
  const auto path = fileToRead(this, serviceBoundsFile);
  if (path) m_document.put_service_bounds(id, editor::load_file_bytes(*path));
}

void CMainFrame::onExportServiceBounds() {
  const std::int64_t id =
      singleSelection("One and only one service area must be selected to export its service bounds.");
  const auto path = fileToWrite(this, serviceBoundsFile);
  if (path) editor::store_file_bytes(*path, m_document.get_service_bounds(id));
}

void CMainFrame::onImportCoordinatedAreas() {
  const auto path = fileToRead(this, coordinatedAreasFile);
  if (path) m_document.put_coordinated_areas(editor::load_file_bytes(*path));
}

void CMainFrame::onExportCoordinatedAreas() {
  const auto path = fileToWrite(this, coordinatedAreasFile);
  // Writes the stored bytes unchanged, so importing the file again hands the document the same
  // bytes.
  if (path) editor::store_file_bytes(*path, m_document.get_coordinated_areas());
}

void CMainFrame::onAbout() {
  // The version text comes from the application version set at startup. When no text can be made
  // from it, no box is shown.
  const auto version = editor::about_version_text(QCoreApplication::applicationVersion().toStdString());
  if (!version) return;
  CAboutDlg dialog(QString::fromStdString(*version), this);
  dialog.exec();
}

// Maps a command's number to the member function that carries it out. The table is built on the
// first call and shared afterwards, and the returned reference stays valid until the program ends.
// The entries are member pointers, not bound to a window, so the caller supplies the frame to call
// them on. A command number listed twice would keep only its last handler.
const QMap<int, CMainFrame::Handler>& CMainFrame::handlers() {
  static const QMap<int, Handler> table{
      {cmd::file_new, &CMainFrame::onFileNew},
      {cmd::file_open, &CMainFrame::onFileOpen},
      {cmd::file_save, &CMainFrame::onFileSave},
      {cmd::app_exit, &CMainFrame::onExit},
      {cmd::insert, &CMainFrame::onInsert},
      {cmd::remove, &CMainFrame::onDelete},
      {cmd::modem_config, &CMainFrame::onModemConfig},
      {cmd::service_bounds, &CMainFrame::onServiceBounds},
      {cmd::coordinated_areas, &CMainFrame::onCoordinatedAreas},
      {cmd::rf_converter, &CMainFrame::onRfConverter},
      {cmd::optional_settings, &CMainFrame::onOptionalSettings},
      {cmd::properties, &CMainFrame::onProperties},
      {cmd::download, &CMainFrame::onDownload},
      {cmd::upload, &CMainFrame::onUpload},
      {cmd::download_event_log, &CMainFrame::onDownloadEventLog},
      {cmd::download_tracking_log, &CMainFrame::onDownloadTrackingLog},
      {cmd::clear_event_log, &CMainFrame::onClearEventLog},
      {cmd::clear_tracking_log, &CMainFrame::onClearTrackingLog},
      {cmd::upload_application_code, &CMainFrame::onUploadApplicationCode},
      {cmd::view_toolbar, &CMainFrame::onViewToolBar},
      {cmd::view_status_bar, &CMainFrame::onViewStatusBar},
      {cmd::import_modem_config, &CMainFrame::onImportModemConfig},
      {cmd::export_modem_config, &CMainFrame::onExportModemConfig},
      {cmd::import_service_bounds, &CMainFrame::onImportServiceBounds},
      {cmd::export_service_bounds, &CMainFrame::onExportServiceBounds},
      {cmd::import_coordinated_areas, &CMainFrame::onImportCoordinatedAreas},
      {cmd::export_coordinated_areas, &CMainFrame::onExportCoordinatedAreas},
      {cmd::app_about, &CMainFrame::onAbout},
  };
  return table;
}
