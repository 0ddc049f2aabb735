#pragma once
// Shows a file transfer of the library on a progress window: the label, and
// the bar in packets.

#include <string>

#include "editor/transfer/transfer_ui.h"
#include "ferrycast2/progress.h"

namespace editor {

class ferrycast_progress final : public ferrycast2::progress {
 public:
  ferrycast_progress(progress_view& view, std::string label) : view_(view), label_(std::move(label)) {}

  void on_start(std::uint32_t, std::uint32_t packets) override {
    view_.set_label(label_);
    view_.set_range(packets);
    view_.set_position(0);
  }
  void on_progress(std::uint32_t packets) override { view_.set_position(packets); }

 private:
  progress_view& view_;
  std::string label_;
};

}  // namespace editor
