#pragma once
// What an operation is run with: its progress window, the operator's
// answers, and optionally a cancel event for the file transfers (one of
// their own is made when none is given).

#include "editor/transfer/transfer_ui.h"
#include "ferrycast2/cancel_event.h"

namespace editor {

struct transfer_host {
  progress_view& progress;
  questions& ask;
  ferrycast2::cancel_event* cancel = nullptr;
};

}  // namespace editor
