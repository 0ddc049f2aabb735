#pragma once
// The progress of an operation as one line on the terminal: the operation's
// label, a bar and the percentage, or the count of log records. Nothing is
// drawn when standard error is not a terminal, so that scripts get only the
// messages.

#include <chrono>
#include <cstdint>
#include <string>

#include "editor/transfer/transfer_ui.h"

namespace tarvcfg {

class terminal_progress final : public editor::progress_view, public editor::log_download_view {
 public:
  // fd: where to draw; drawn only when it is a terminal.
  explicit terminal_progress(int fd);
  terminal_progress(const terminal_progress&) = delete;
  terminal_progress& operator=(const terminal_progress&) = delete;
  // Ends the line that was drawn, if any.
  ~terminal_progress() override;

  void set_label(const std::string& text) override;
  void set_range(std::uint64_t total) override;
  void set_position(std::uint64_t done) override;

  void items_downloaded(std::uint32_t count) override;
  void bytes_received(std::uint64_t done, std::uint64_t total) override;
  bool cancelled() override;

  // Ends the current line, so that a message can follow.
  void end_line();

 private:
  void draw(bool force);
  void write_line(const std::string& line);

  int fd_;
  bool terminal_;
  bool drawn_ = false;
  std::string label_ = "initializing";
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::string shown_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace tarvcfg
