// The modem configuration text of one service area read into the editor's
// document: the converter chunk's "C1" extra and the modem chunks. What the
// editor then writes, read again, writes the same.

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "editor/document/tarv_document.h"
#include "editor/exchange/modem_config_text.h"
#include "fuzz/support/input.h"

namespace {

constexpr std::int64_t area = 4;

editor::tarv_document& fresh_document(editor::tarv_document& document) {
  if (!document.is_open()) document.create_new();
  document.delete_modem_configs(area);
  document.put_converter(area, {});
  return document;
}

std::string written(editor::tarv_document& document) {
  std::ostringstream out;
  editor::write_modem_config_text(document, area, out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static editor::tarv_document first;
  static editor::tarv_document second;
  editor::tarv_document& document = fresh_document(first);
  try {
    std::istringstream in(std::string(fuzz::as_text({data, size})));
    editor::read_modem_config_text(document, area, in);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::string text = written(document);
  editor::tarv_document& again = fresh_document(second);
  std::istringstream in(text);
  editor::read_modem_config_text(again, area, in);
  if (written(again) != text) __builtin_trap();
  return 0;
}
