/*
 * Draws one progress line that is overwritten in place, with all drawing going through write_line,
 * which remembers the text on screen. Nothing is drawn unless the descriptor is a terminal.
 * Whoever prints a message must call end_line first, or it lands on the same line.
 */
#include "editor/cli/terminal_progress.h"

#include <unistd.h>

#include <algorithm>

#include "editor/cli/interruption.h"

namespace tarvcfg {

namespace {
constexpr std::size_t bar_width = 30;
constexpr std::size_t label_width = 34;
// Redrawing more often than this only costs the terminal.
constexpr auto redraw_every = std::chrono::milliseconds(100);
}  // namespace

terminal_progress::terminal_progress(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

terminal_progress::~terminal_progress() { end_line(); }

void terminal_progress::set_label(const std::string& text) {
  label_ = text;
  draw(true);
}

void terminal_progress::set_range(std::uint64_t total) {
  total_ = total;
  done_ = 0;
}

void terminal_progress::set_position(std::uint64_t done) {
  done_ = done;
  // The last position is drawn even within the 100 ms limit, so the bar does not stop short of
  // 100%.
  draw(done_ >= total_);
}

void terminal_progress::items_downloaded(std::uint32_t count) {
  if (!terminal_) return;
  write_line(std::to_string(count) + " items downloaded");
}

void terminal_progress::bytes_received(std::uint64_t done, std::uint64_t total) {
  total_ = total;
  done_ = done;
  draw(done >= total);
}

bool terminal_progress::cancelled() { return interrupted(); }

void terminal_progress::end_line() {
  if (!drawn_) return;
  drawn_ = false;
  // Forgotten so that the same text is drawn again on the new line.
  shown_.clear();
  [[maybe_unused]] const ssize_t written = ::write(fd_, "\n", 1);
}

void terminal_progress::draw(bool force) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_draw_ < redraw_every) return;
  last_draw_ = now;
  std::string label = label_.substr(0, label_width);
  label.resize(label_width, ' ');
  // At least 1, which keeps a total of 0 from dividing by zero. With 50 of 200 done, 50 * 30 / 200
  // gives 7 marks and the percentage is 25.
  const std::uint64_t total = std::max<std::uint64_t>(total_, 1);
  const std::uint64_t done = std::min(done_, total);
  const auto filled = static_cast<std::size_t>(done * bar_width / total);
  const auto percent = static_cast<unsigned>(done * 100 / total);
  std::string bar(filled, '#');
  bar.resize(bar_width, ' ');
  std::string number = std::to_string(percent);
  number.insert(0, 3 - std::min<std::size_t>(3, number.size()), ' ');
  write_line(label + " [" + bar + "] " + number + "%");
}

void terminal_progress::write_line(const std::string& line) {
  if (line == shown_) return;
  shown_ = line;
  drawn_ = true;
  // Back to the start of the line and clear it, then the new text.
  const std::string out = "\r\033[K" + line;
  [[maybe_unused]] const ssize_t written = ::write(fd_, out.data(), out.size());
}

}  // namespace tarvcfg
