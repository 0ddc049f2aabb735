#pragma once
// The editor's command numbers, as its menus, toolbar and accelerators
// carry them, and the tables those are built from.

#include <string_view>
#include <vector>

namespace editor::command {

constexpr int file_new = 57600;
constexpr int file_open = 57601;
constexpr int file_save = 57603;
constexpr int app_exit = 57665;
constexpr int insert = 32774;
constexpr int remove = 32775;
constexpr int modem_config = 32789;
constexpr int service_bounds = 32788;
constexpr int coordinated_areas = 32806;
constexpr int rf_converter = 32823;
constexpr int optional_settings = 32825;
constexpr int properties = 32799;
constexpr int view_toolbar = 59392;
constexpr int view_status_bar = 59393;
constexpr int download = 32779;
constexpr int upload = 32780;
constexpr int download_event_log = 32808;
constexpr int clear_event_log = 32818;
constexpr int download_tracking_log = 32807;
constexpr int clear_tracking_log = 32819;
constexpr int import_coordinated_areas = 32797;
constexpr int export_coordinated_areas = 32798;
constexpr int upload_application_code = 32803;
constexpr int import_service_bounds = 32795;
constexpr int export_service_bounds = 32796;
constexpr int import_modem_config = 32793;
constexpr int export_modem_config = 32794;
constexpr int app_about = 57664;
// Accelerators of the frame that no handler takes.
constexpr int next_pane = 57680;
constexpr int prev_pane = 57681;
constexpr int edit_copy = 57634;
constexpr int edit_cut = 57635;
constexpr int edit_paste = 57637;
constexpr int edit_undo = 57643;
// The recent documents in the File menu, the first to the last.
constexpr int recent_file_first = 57616;
constexpr int recent_file_count = 4;

// A menu entry; a separator has no caption and the command 0.
struct menu_item {
  std::string_view caption;
  int command = 0;
};

struct menu_popup {
  std::string_view caption;
  std::vector<menu_item> items;
};

// Menu 128: the main menu.
const std::vector<menu_popup>& main_menu();
// Menu 211: the service area list's context menu.
const std::vector<menu_item>& context_menu();

// Accelerator table 128; keys in Qt's portable key sequence text.
struct accelerator {
  std::string_view key;
  int command;
};
const std::vector<accelerator>& accelerators();

// Toolbar 128, left to right; 0 is a separator.
const std::vector<int>& toolbar_buttons();

// The command's prompt from the string table: the status bar text, a line
// feed, and the tool tip. Empty for a command without one.
std::string_view prompt(int command);

}  // namespace editor::command
