#pragma once
// The unit's event log and tracking log into comma-separated files, and
// clearing them. In wide-area mode a log comes as one file through the file
// transfer ("eventlog", "trackinglog"); otherwise it is read with the read
// commands in batches of 20 records.

#include <optional>
#include <string>
#include <vector>

#include "editor/transfer/communication_settings.h"
#include "editor/transfer/log_records.h"
#include "editor/transfer/transfer_ui.h"
#include "ferrycast2/cancel_event.h"

namespace editor {

enum class log_outcome { completed, cancelled };

// Creates the file (replacing an old one), writes the header line and then a
// line per record. Runs on the caller's thread; the view is told the running
// count and asked after each batch whether to stop. cancel, when given, is
// the file transfer's cancel event.
log_outcome download_event_log(const communication_settings& settings, const std::string& csv_path,
                               log_download_view& view, ferrycast2::cancel_event* cancel = nullptr);
log_outcome download_tracking_log(const communication_settings& settings, const std::string& csv_path,
                                  log_download_view& view, ferrycast2::cancel_event* cancel = nullptr);

// The whole log as records, oldest first, by the same ways; nothing when the
// operator cancelled.
std::optional<std::vector<event_record>> fetch_event_log(const communication_settings& settings,
                                                         log_download_view& view,
                                                         ferrycast2::cancel_event* cancel = nullptr);
std::optional<std::vector<tracking_record>> fetch_tracking_log(const communication_settings& settings,
                                                               log_download_view& view,
                                                               ferrycast2::cancel_event* cancel = nullptr);

// Asks the operator first; false when the answer was no.
bool clear_event_log(const communication_settings& settings, questions& ask);
bool clear_tracking_log(const communication_settings& settings, questions& ask);

}  // namespace editor
