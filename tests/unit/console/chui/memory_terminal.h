/*
 * Keeps what the toolkit draws in memory and hands it the inputs a test has queued, so that a test
 * can run an application without a real screen. Inputs pass through one queue: press, type, click
 * and resize add at its back, and read takes from its front. Drawing goes through put into a
 * buffer of characters and one of attributes, which resize_cells always sets up together with the
 * size. pump then works off an application's messages before the test looks at the result.
 */
#pragma once
// A terminal in memory for the toolkit's tests: the screen as text (line
// pieces as "-", "|" and "+"), the attributes of each cell, and keys fed
// in by the test.

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "console/chui/application.h"
#include "console/chui/terminal.h"

namespace tarv::testing {

class memory_terminal : public chui::terminal {
 public:
  memory_terminal(int width, int height) { resize_cells(width, height); }

  chui::point size() const override { return {width_, height_}; }
  chui::point largest() const override { return most; }
  void put(int x, int y, int ch, unsigned attributes) override {
    // Drawing outside the screen is dropped silently, as the indexing below has no check of its
    // own.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    cells_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = shown(ch);
    attributes_[static_cast<std::size_t>(y * width_ + x)] = attributes;
  }
  void clear() override { resize_cells(width_, height_); }
  void flush() override { ++flushes; }
  void set_cursor(std::optional<chui::point> at) override { cursor = at; }
  void redraw() override { ++redraws; }
  std::optional<chui::input> read() override {
    if (inputs_.empty()) return std::nullopt;
    chui::input in = inputs_.front();
    inputs_.pop_front();
    return in;
  }
  int input_descriptor() const override { return -1; }

  void press(int key) { inputs_.push_back({chui::input::key, key, false, {}}); }
  void type(const std::string& keys) {
    // The cast keeps a byte above 0x7F from becoming a negative key.
    for (const char c : keys) press(static_cast<unsigned char>(c));
  }
  void click(int x, int y) {
    inputs_.push_back({chui::input::mouse, 0, true, {x, y}});
    inputs_.push_back({chui::input::mouse, 0, false, {x, y}});
  }
  void resize(int width, int height) {
    // The cells change first and come out blank, so the application finds the new size when it
    // reads the event.
    resize_cells(width, height);
    inputs_.push_back({chui::input::resize, 0, false, {}});
  }

  std::string row(int y) const { return cells_[static_cast<std::size_t>(y)]; }
  // The screen, one line per row, blanks at line ends removed.
  std::string text() const {
    std::string all;
    for (std::string line : cells_) {
      // For a blank row the search returns npos, and adding 1 wraps to 0, so the whole line is
      // erased.
      line.erase(line.find_last_not_of(' ') + 1);
      all += line + "\n";
    }
    return all;
  }
  unsigned attributes_at(int x, int y) const { return attributes_[static_cast<std::size_t>(y * width_ + x)]; }

  int flushes = 0;
  int redraws = 0;
  chui::point most{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
  std::optional<chui::point> cursor;

 private:
  static char shown(int ch) {
    switch (ch) {
      case chui::glyph_hline:
        return '-';
      case chui::glyph_vline:
        return '|';
      default:
        // Relies on glyph_hline being the lowest of the line pieces: every other code from there
        // up becomes a plus sign.
        return ch >= chui::glyph_hline ? '+' : static_cast<char>(ch);
    }
  }
  void resize_cells(int width, int height) {
    width_ = width;
    height_ = height;
    cells_.assign(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), ' '));
    attributes_.assign(static_cast<std::size_t>(width * height), 0);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<std::string> cells_;
  std::vector<unsigned> attributes_;
  std::deque<chui::input> inputs_;
};

// Delivers every message that is ready, without waiting; false when the
// quit message came.
inline bool pump(chui::application& app) {
  chui::application::envelope e;
  for (;;) {
    switch (app.next_message(e, false)) {
      case chui::application::fetch::message:
        app.dispatch_message(e);
        break;
      case chui::application::fetch::stop:
        // The quit message is not dispatched, so it is released here.
        e.message->release();
        return false;
      case chui::application::fetch::idle:
        return true;
    }
  }
}

}  // namespace tarv::testing
