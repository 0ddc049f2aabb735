/*
 * Folds job events into one latest state per unit, plus a done/total pair for units still sending,
 * and works the bar out afresh from those maps at each redraw. seen() takes the lock; clear_line()
 * and draw() take none and rely on it being held. The bar is wiped before a unit's line is
 * printed, then drawn again beneath it.
 */
#include "fleet/cli/batch_progress.h"

#include <unistd.h>

#include <iostream>

namespace fleet::cli {

namespace {
constexpr std::size_t bar_width = 30;
constexpr auto redraw_every = std::chrono::milliseconds(100);
}  // namespace

batch_progress::batch_progress(std::string label, std::size_t units, bool quiet)
    : label_(std::move(label)), units_(units), quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}

batch_progress::~batch_progress() {
  const std::lock_guard guard(lock_);
  if (drawn_) std::cerr << "\n";
}

void batch_progress::seen(const job_event& e) {
  const std::lock_guard guard(lock_);
  const bool ended = e.state != unit_job_state::sending;
  state_[e.unit_id] = e.state;
  if (e.state == unit_job_state::sending) {
    transfer_[e.unit_id] = {e.done, e.total};
  } else {
    transfer_.erase(e.unit_id);
  }
  if (ended && !quiet_) {
    clear_line();
    std::cout << e.unit_name << ": " << job_state_name(e.state) << (e.reason.empty() ? "" : " (" + e.reason + ")")
              << std::endl;
  }
  draw(ended);
}

void batch_progress::clear_line() {
  if (!drawn_) return;
  std::cerr << "\r\033[K" << std::flush;
  drawn_ = false;
}

// A forced draw skips the rate limit, so an ended job shows at once. With 10 units, 3 done, 1
// failed and one sending 50 of 100, finished is 4.5, share 0.45 and the bar gets 13 of its 30
// marks.
void batch_progress::draw(bool force) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_draw_ < redraw_every) return;
  last_draw_ = now;
  std::map<unit_job_state, std::size_t> count;
  for (const auto& [unit, state] : state_) ++count[state];
  // Units under way count by how far their transfer is.
  double finished = static_cast<double>(count[unit_job_state::done] + count[unit_job_state::failed]);
  for (const auto& [unit, progress] : transfer_) {
    // A total of 0 adds nothing, which avoids a division by zero.
    if (progress.second != 0) finished += static_cast<double>(progress.first) / static_cast<double>(progress.second);
  }
  const double share = units_ == 0 ? 1.0 : std::min(1.0, finished / static_cast<double>(units_));
  std::string bar(static_cast<std::size_t>(share * bar_width), '#');
  bar.resize(bar_width, ' ');
  const std::size_t queued =
      units_ - count[unit_job_state::done] - count[unit_job_state::failed] - count[unit_job_state::sending];
  std::cerr << "\r\033[K" << label_ << " [" << bar << "] " << count[unit_job_state::done] << "/" << units_ << " done, "
            << count[unit_job_state::sending] << " sending, " << count[unit_job_state::failed] << " failed, " << queued
            << " queued" << std::flush;
  drawn_ = true;
}

}  // namespace fleet::cli
