#pragma once
// Whether the unit applied what an upload brought. Both transports end
// when the unit has received the upload, before it applies it, so the
// answer comes afterwards: units of this system keep what became of their
// newest uploads and answer the command 0x8102 with it (see the daemon's
// upload/upload_outcomes.h). A unit that does not know the command (it
// answers that it does not, or not at all within a second) cannot tell, and
// the upload counts as taken, as it always did.
//
//   upload_watch watch(settings.unit(), settings.mark_type_of_service);
//   ... the upload ...
//   watch.expect_applied(progress);   // unit_refusal when it did not apply it

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/net/address.h"
#include "editor/transfer/transfer_ui.h"

namespace editor {

class upload_watch {
 public:
  // How long a unit may take to apply an upload after it was received.
  static constexpr std::chrono::seconds apply_wait{120};

  // Asks the unit which upload is its newest (one request, of a second at
  // most).
  upload_watch(net::ipv4 unit, bool mark_type_of_service);

  // Waits until the unit has applied or refused the first upload after the
  // newest one, sent from this computer, showing "applying" on progress.
  // Fails with unit_refusal naming what the unit did not take ("The unit
  // did not apply 1 of 9 files: modem-config-5: chunk buffer overrun"),
  // with session_timeout when it does not say within apply_wait. Nothing
  // for a unit that cannot tell.
  void expect_applied(progress_view& progress, std::chrono::milliseconds wait = apply_wait);

 private:
  net::ipv4 unit_;
  bool mark_;
  // The newest upload before ours; nothing when the unit cannot tell.
  std::optional<std::uint32_t> before_;
  net::ipv4 local_;  // this computer's address towards the unit
};

}  // namespace editor
