#include "console/chui/list_view.h"

#include <stdexcept>

namespace chui {

list_view::list_view(window* parent, rect where, std::vector<column> columns, unsigned id)
    : control(parent, "", style_visible, where, id), columns_(std::move(columns)) {}

const list_view::row_data& list_view::row(std::size_t index) const {
  if (index >= rows_.size()) throw std::out_of_range("invalid item index");
  return rows_[index];
}

void list_view::clear_rows() {
  rows_.clear();
  first_visible_ = 0;
  invalidate();
}

std::size_t list_view::add_row(bool highlight) {
  // One empty text per column, so set_item can index texts once the column is checked.
  rows_.push_back({std::vector<std::string>(columns_.size()), highlight});
  invalidate();
  return rows_.size() - 1;
}

void list_view::set_item(std::size_t index, std::size_t column, const std::string& text) {
  // Called for its bounds check alone; it throws before anything is changed.
  row(index);
  if (column >= columns_.size()) throw std::out_of_range("invalid item index");
  rows_[index].texts[column] = text;
  invalidate();
}

const std::string& list_view::item(std::size_t index, std::size_t column) const {
  const row_data& r = row(index);
  if (column >= r.texts.size()) throw std::out_of_range("invalid item index");
  return r.texts[column];
}

bool list_view::highlighted(std::size_t index) const { return row(index).highlight; }

void list_view::draw_rule(draw_context& dc, int y, int left, int middle, int right) {
  const int width = client_area().width();
  dc.hline(0, y, width);
  dc.put_char(0, y, left);
  int x = 0;
  for (std::size_t c = 0; c + 1 < columns_.size(); ++c) {
    // Each column takes its width plus one separator. Widths 5, 8 and 10 put junctions at 6 and
    // 15; the last column gets none.
    x += columns_[c].width + 1;
    if (x < width - 1) dc.put_char(x, y, middle);
  }
  dc.put_char(width - 1, y, right);
}

bool list_view::on_paint(draw_context& dc) {
  const int width = client_area().width();
  const int height = client_area().height();
  // The frame needs two side borders, and three rules plus the title line.
  if (width < 2 || height < 4) return true;
  draw_rule(dc, 0, glyph_ulcorner, glyph_ttee, glyph_urcorner);
  draw_rule(dc, 2, glyph_ltee, glyph_plus, glyph_rtee);
  draw_rule(dc, height - 1, glyph_llcorner, glyph_btee, glyph_lrcorner);
  const auto line = [&](int y, const std::vector<std::string>& texts, unsigned attributes) {
    dc.put_char(0, y, glyph_vline);
    int x = 1;
    for (std::size_t c = 0; c < columns_.size() && x < width - 1; ++c) {
      // Cuts a column at the right border: in a view 20 wide, a column of 10 starting at 16 gets 3
      // cells.
      const int room = std::min(columns_[c].width, width - 1 - x);
      // The conditional makes a temporary string, which the reference keeps alive for this pass.
      const std::string& text = c < texts.size() ? texts[c] : std::string();
      dc.put_text(x, y, std::string_view(text).substr(0, static_cast<std::size_t>(room)), attributes);
      x += columns_[c].width;
      if (x < width - 1 && c + 1 < columns_.size()) dc.put_char(x, y, glyph_vline);
      ++x;
    }
    dc.put_char(width - 1, y, glyph_vline);
  };
  std::vector<std::string> titles;
  for (const column& c : columns_) titles.push_back(c.title);
  line(1, titles, attr_none);
  for (int i = 0; i < visible_rows(); ++i) {
    const std::size_t index = first_visible_ + static_cast<std::size_t>(i);
    if (index >= rows_.size()) {
      // Rows past the end still draw their separators, so the grid runs down to the bottom rule.
      line(3 + i, {}, attr_none);
      continue;
    }
    line(3 + i, rows_[index].texts, rows_[index].highlight ? attr_bold : attr_none);
  }
  return true;
}

}  // namespace chui
