#pragma once
// A table: top line, a header line with the column titles, a separator line,
// the rows from the first visible one (as many as fit, height - 4), and a
// bottom line; columns separated by vertical lines. Highlighted rows are
// bold. The texts are shown as they are. Keys go to the parent.

#include <string>
#include <vector>

#include "console/chui/control.h"

namespace chui {

class list_view : public control {
 public:
  struct column {
    std::string title;
    int width;
  };

  list_view(window* parent, rect where, std::vector<column> columns, unsigned id = 0);

  int visible_rows() const { return std::max(0, client_area().height() - 4); }

  void clear_rows();
  // Adds a row of empty texts; its index.
  std::size_t add_row(bool highlight = false);
  void set_item(std::size_t row, std::size_t column, const std::string& text);
  const std::string& item(std::size_t row, std::size_t column) const;
  bool highlighted(std::size_t row) const;
  std::size_t row_count() const { return rows_.size(); }

 protected:
  bool on_paint(draw_context& dc) override;
  bool on_char(int key) override { return pass_to_parent(key); }

 private:
  struct row_data {
    std::vector<std::string> texts;
    bool highlight = false;
  };
  const row_data& row(std::size_t index) const;
  void draw_rule(draw_context& dc, int y, int left, int middle, int right);

  std::vector<column> columns_;
  std::vector<row_data> rows_;
  std::size_t first_visible_ = 0;
};

}  // namespace chui
