/*
 * Opens a configuration from a document file, or from a directory read into a new document that
 * drop_new_document later closes and deletes.
 */
#include "editor/transfer/configuration_source.h"

#include <exception>
#include <filesystem>

#include "editor/document/tarv_document.h"
#include "editor/transfer/configuration_transfer.h"
#include "editor/transfer/transfer_file.h"

namespace editor {

void drop_new_document(tarv_document& document) noexcept {
  try {
    // Both are asked before close(), while the document is still open.
    const bool fresh = !document.named();
    const std::string path = document.path();
    document.close();
    if (fresh) std::filesystem::remove(path);
  } catch (const std::exception&) {
    // Left in the temporary directory, where it does no harm.
  }
}

void open_configuration(tarv_document& document, const std::string& where) {
  if (!std::filesystem::exists(where)) {
    throw local_file_error("cannot read the configuration " + where +
                           ": there is no file or folder of that name; give a .tarv-config document or a folder "
                           "of the unit's files (as tarv-demo-database DIR writes one)");
  }
  const bool directory = std::filesystem::is_directory(where);
  try {
    if (directory) {
      document.create_new();
      read_configuration_directory(document, where);
    } else {
      document.open_file(where, [] { return true; });
    }
  } catch (const std::exception&) {
    // A partly filled new document is dropped here, since the caller gets only the exception.
    // drop_new_document lets none of its own out, so the first one is still current and can be
    // nested.
    if (directory && document.is_open()) drop_new_document(document);
    std::throw_with_nested(local_file_error("cannot read the configuration " + where));
  }
}

}  // namespace editor
