#pragma once
// Where Tab and Shift+Tab take an edit in the service area list: cell by
// cell along a row, then on to the next row, wrapping at either end.

namespace editor {

struct list_cell {
  int row = 0;
  int column = 0;

  friend bool operator==(const list_cell&, const list_cell&) = default;
};

// Past the last column to column 0 of the next row, past the last row to
// the first.
list_cell next_cell(list_cell at, int rows, int columns);
// Before column 0 to the last column of the previous row, before the first
// row to the last.
list_cell previous_cell(list_cell at, int rows, int columns);

}  // namespace editor
