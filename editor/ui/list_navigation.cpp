#include "editor/ui/list_navigation.h"

namespace editor {

list_cell next_cell(list_cell at, int rows, int columns) {
  if (++at.column < columns) return at;
  at.column = 0;
  at.row = at.row + 1 < rows ? at.row + 1 : 0;
  return at;
}

list_cell previous_cell(list_cell at, int rows, int columns) {
  if (--at.column >= 0) return at;
  at.column = columns - 1;
  at.row = at.row > 0 ? at.row - 1 : rows - 1;
  return at;
}

}  // namespace editor
