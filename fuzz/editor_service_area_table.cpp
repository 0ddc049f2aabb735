// The service area table text read into the editor's document. What the
// editor then writes, read into a fresh document, writes the same (when its
// lines fit the reader).

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "editor/document/tarv_document.h"
#include "editor/exchange/service_area_table.h"
#include "fuzz/support/input.h"

namespace {

editor::tarv_document& fresh_document(editor::tarv_document& document) {
  if (!document.is_open()) document.create_new();
  document.clear_configuration();
  return document;
}

std::string written(editor::tarv_document& document) {
  std::ostringstream out;
  editor::write_service_area_table(document, out);
  return out.str();
}

std::size_t longest_line(const std::string& text) {
  std::size_t longest = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static editor::tarv_document first;
  static editor::tarv_document second;
  editor::tarv_document& document = fresh_document(first);
  try {
    std::istringstream in(std::string(fuzz::as_text({data, size})));
    editor::read_service_area_table(document, in);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::string text = written(document);
  // Escapes can make a written line longer than the 255 characters the
  // reader takes (it then refuses the table, as its format says): only
  // tables whose lines fit come back.
  if (longest_line(text) > 255) return 0;
  editor::tarv_document& again = fresh_document(second);
  std::istringstream in(text);
  editor::read_service_area_table(again, in);
  if (written(again) != text) __builtin_trap();
  return 0;
}
