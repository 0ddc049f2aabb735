#pragma once
// The log records as lines of the comma-separated files the operator saves
// (without their line ends).

#include <string>

#include "editor/transfer/log_records.h"

namespace editor {

std::string event_csv_header();
std::string event_csv_line(const event_record& record);

std::string tracking_csv_header();
// A record that cannot be shown (an unsupported modulation, say) gives
// "Error: " and the reason instead.
std::string tracking_csv_line(const tracking_record& record);

// The record's time as UTC in the locale's date and time forms ("%x %X").
std::string record_time(std::uint32_t seconds);

}  // namespace editor
