#include "console/chui/label.h"

namespace chui {

bool label::on_paint(draw_context& dc) {
  const int width = literal_ ? static_cast<int>(text().size()) : caption_width(text());
  const int x = has_style(style_variant) ? std::max(0, (client_area().width() - width) / 2) : 0;
  if (literal_) {
    dc.put_text(x, 0, text());
  } else {
    dc.put_string(x, 0, text());
  }
  return true;
}

}  // namespace chui
