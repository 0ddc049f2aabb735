// A ".tarv-config" document as the editor opens it, whatever the file holds
// (a document cut short, a page overwritten, tables of an older or foreign
// layout): the open with its upgrade of older versions (the operator says
// yes), then what the editor reads at once (the service area list, each
// area's converter profile, the communication settings) and what an upload
// would make of it (every unit file of the configuration). A document that
// cannot be read fails with a runtime error; the file is never written.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "editor/document/tarv_document.h"
#include "editor/transfer/communication_settings.h"
#include "editor/transfer/configuration_transfer.h"

namespace {

// In the scratch directory: SQLite keeps its journal beside the document.
const std::string& document_path() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-" + std::to_string(::getpid()) +
           ".tarv-config";
  }();
  return path;
}

void write_document(const std::uint8_t* data, std::size_t size) {
  ::unlink((document_path() + "-journal").c_str());
  std::ofstream out(document_path(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) std::abort();
}

void read_all(editor::tarv_document& document) {
  for (const editor::service_area_row& row : document.read_service_areas()) document.get_converter(row.id);
  editor::settings_of(document);
  editor::configuration_file_contents(document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_document(data, size);
  editor::tarv_document document;
  try {
    document.open_file(document_path(), [] { return true; });
    read_all(document);
  } catch (const std::exception&) {
    // The editor shows the failure and keeps no document.
  }
  if (document.is_open()) document.close();
  return 0;
}
