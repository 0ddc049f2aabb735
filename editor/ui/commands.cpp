#include "editor/ui/commands.h"

#include <map>

namespace editor::command {

// Popups and their entries stand in display order. The recent document commands, 57616 to 57619,
// have no entry in this table, so a menu built from it alone lacks them.
const std::vector<menu_popup>& main_menu() {
  // An empty {} is a separator: no caption and command 0. In a caption, & marks the mnemonic
  // letter and the text after the tab names the shortcut. That text is only part of the caption;
  // the key itself is listed in accelerators(), so changing a shortcut means editing both. Inside
  // this namespace the plain name remove means the command number, not the C library function.
  static const std::vector<menu_popup> menu{
      {"&File",
       {{"&New\tCtrl+N", file_new},
        {"&Open...\tCtrl+O", file_open},
        {"&Save\tCtrl+S", file_save},
        {},
        {"E&xit", app_exit}}},
      {"&Edit",
       {{"&Insert\tCtrl+I", insert},
        {"&Delete\tDel", remove},
        {},
        {"&Modem Config\tCtrl+M", modem_config},
        {"Service &Bounds\tCtrl+B", service_bounds},
        {"Coordinated &Areas\tCtrl+A", coordinated_areas},
        {"&RF Converter Profile\tCtrl+R", rf_converter},
        {"&Optional Settings\tCtrl-O", optional_settings},
        {},
        {"&Properties\tCtrl+P", properties}}},
      {"&View", {{"&Toolbar", view_toolbar}, {"&Status Bar", view_status_bar}}},
      {"&Tools",
       {{"&Download\tCtrl+D", download},
        {"&Upload\tCtrl+U", upload},
        {},
        {"Download Event Log", download_event_log},
        {"Clear Event Log", clear_event_log},
        {"Download Tracking Log", download_tracking_log},
        {"Clear Tracking Log", clear_tracking_log},
        {},
        {"Import Coordinated Areas", import_coordinated_areas},
        {"Export Coordinated Areas", export_coordinated_areas},
        {},
        {"Upload Application Code", upload_application_code},
        {},
        {"Import Service Bounds", import_service_bounds},
        {"Export Service Bounds", export_service_bounds}}},
      {"&Help", {{"&About TarvCfgEdit...", app_about}}},
  };
  return menu;
}

// The modem configuration import and export appear in this menu and not in main_menu(). The other
// commands here are in both, with captions written out separately, so a renamed entry has to be
// changed in each table.
const std::vector<menu_item>& context_menu() {
  static const std::vector<menu_item> menu{
      {"&Insert\tCtrl+I", insert},
      {"&Delete\tDel", remove},
      {},
      {"&Modem Config", modem_config},
      {"Service &Bounds\tCtrl+B", service_bounds},
      {"&RF Converter Profile\tCtrl+R", rf_converter},
      {"&Optional Settings\tCtrl-O", optional_settings},
      {},
      {"Import Modem Config", import_modem_config},
      {"Export Modem Config", export_modem_config},
      {},
      {"Import Service Bounds", import_service_bounds},
      {"Export Service Bounds", export_service_bounds},
      {},
      {"&Delete\tDel", remove},
  };
  return menu;
}

const std::vector<accelerator>& accelerators() {
  static const std::vector<accelerator> table{
      {"Ctrl+N", file_new},     {"Ctrl+O", file_open},        {"Ctrl+S", file_save},      {"Ctrl+I", insert},
      {"Del", remove},          {"Ctrl+M", modem_config},     {"Ctrl+B", service_bounds}, {"Ctrl+A", coordinated_areas},
      {"Ctrl+R", rf_converter}, {"Ctrl+P", properties},       {"Ctrl+D", download},       {"Ctrl+U", upload},
      {"F6", next_pane},        {"Shift+F6", prev_pane},      {"Ctrl+C", edit_copy},      {"Ctrl+Ins", edit_copy},
      {"Ctrl+X", edit_cut},     {"Shift+Del", edit_cut},      {"Ctrl+V", edit_paste},     {"Shift+Ins", edit_paste},
      {"Ctrl+Z", edit_undo},    {"Alt+Backspace", edit_undo},
  };
  return table;
}

const std::vector<int>& toolbar_buttons() {
  static const std::vector<int> buttons{file_new, file_open,    file_save,      0, download, upload,
                                        0,        modem_config, service_bounds, 0, app_about};
  return buttons;
}

// For download the result is "Download entire configuration\nDownload", which the caller splits at
// the line feed. The view points into a string literal, so it stays valid after the call and needs
// no copy.
std::string_view prompt(int command) {
  // Every command of the two menus has an entry here, so a new menu command needs one too. Keys
  // must be distinct: the map keeps only one of two entries with the same number and drops the
  // other without an error.
  static const std::map<int, std::string_view> prompts{
      {file_new, "Create a new configuration\nNew"},
      {file_open, "Open an existing configuration\nOpen"},
      {file_save, "Save the configuration\nSave"},
      {app_exit, "Quit the application; prompts to save the configuration\nExit"},
      {insert, "Insert a new service area\nInsert"},
      {remove, "Delete the selected service areas\nDelete"},
      {modem_config, "Edit the modem configuration of the selected service area\nModem Config"},
      {service_bounds, "Edit the service bounds of the selected service area\nService Bounds"},
      {coordinated_areas, "Edit the coordinated areas\nCoordinated Areas"},
      {rf_converter, "Edit the frequency converter profile of the selected service area\nRF Converter Profile"},
      {optional_settings, "Edit the optional settings of the selected service area\nOptional Settings"},
      {properties, "Edit the unit address and the transfer settings\nProperties"},
      {view_toolbar, "Show or hide the toolbar\nToggle ToolBar"},
      {view_status_bar, "Show or hide the status bar\nToggle StatusBar"},
      {download, "Download entire configuration\nDownload"},
      {upload, "Upload entire configuration\nUpload"},
      {download_event_log, "Download the unit's event log to a CSV file\nDownload Event Log"},
      {clear_event_log, "Delete all entries of the unit's event log\nClear Event Log"},
      {download_tracking_log, "Download the unit's tracking log to a CSV file\nDownload Tracking Log"},
      {clear_tracking_log, "Delete all entries of the unit's tracking log\nClear Tracking Log"},
      {import_coordinated_areas, "Replace the coordinated areas with those of a file\nImport Coordinated Areas"},
      {export_coordinated_areas, "Write the coordinated areas to a file\nExport Coordinated Areas"},
      {upload_application_code, "Upload an application code package to the unit\nUpload Application Code"},
      {import_service_bounds, "Replace the selected service area's bounds with those of a file\nImport Service Bounds"},
      {export_service_bounds, "Write the selected service area's bounds to a file\nExport Service Bounds"},
      {import_modem_config, "Read the selected service area's modem configuration from a file\nImport Modem Config"},
      {export_modem_config, "Write the selected service area's modem configuration to a file\nExport Modem Config"},
      {app_about, "Display program information, version number and copyright\nAbout"},
  };
  const auto found = prompts.find(command);
  // Separators (0), the pane and clipboard commands and the recent documents end up here as an
  // empty view.
  return found == prompts.end() ? std::string_view() : found->second;
}

}  // namespace editor::command
