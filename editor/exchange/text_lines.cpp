/*
 * Collects characters up to the next line feed into the caller's buffer, testing for the line feed
 * before the bound so that exactly max characters still pass.
 */
#include "editor/exchange/text_lines.h"

namespace editor {

line_status read_line(std::istream& in, std::string& line, std::size_t max) {
  line.clear();
  using traits = std::istream::traits_type;
  for (traits::int_type c = in.get(); !traits::eq_int_type(c, traits::eof()); c = in.get()) {
    if (c == '\n') return line_status::line;
    if (line.size() == max) return line_status::too_long;
    line += traits::to_char_type(c);
  }
  if (in.bad()) return line_status::failed;
  return line.empty() ? line_status::end : line_status::line;
}

}  // namespace editor
