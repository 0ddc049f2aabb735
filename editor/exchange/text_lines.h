#pragma once
// Reading a text file line by line with a bound on the line length.

#include <cstddef>
#include <istream>
#include <string>

namespace editor {

enum class line_status { line, end, too_long, failed };

// The next line without its line feed. `end` only when nothing is left; the
// last line needs no line feed. A line of more than max characters gives
// `too_long`, a failing stream `failed`.
line_status read_line(std::istream& in, std::string& line, std::size_t max);

}  // namespace editor
