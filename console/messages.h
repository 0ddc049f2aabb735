#pragma once
// The console's own message kinds.

#include <cstdint>
#include <string>

#include "console/chui/msg.h"
#include "console/status_report.h"

namespace kvnd {

// Open a page by name ("<back>" goes back).
struct msg_navigate : chui::msg {
  explicit msg_navigate(std::string name) : page(std::move(name)) {}
  std::string page;
};

// The status line: 1 transmit allowed, 0 not, -1 the daemon did not answer.
struct msg_partial_status : chui::msg {
  msg_partial_status(std::int32_t v, std::string area, std::string status, bool shore)
      : value(v), area_text(std::move(area)), status_text(std::move(status)), near_shore(shore) {}
  std::int32_t value;
  std::string area_text;    // at most 49 characters
  std::string status_text;  // at most 16 characters
  bool near_shore;
};

struct msg_full_status : chui::msg {
  explicit msg_full_status(full_status s) : status(std::move(s)) {}
  full_status status;
};

// A page's first read, once it is on screen.
struct msg_first_read : chui::msg {};

}  // namespace kvnd
