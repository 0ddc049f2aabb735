#pragma once
// Where a configuration to check or send comes from: a document, or a
// directory of the unit's files (as tools/demo writes them) read into a new
// document that lives only as long as it is used.

#include <string>

namespace editor {

class tarv_document;

// Opens the document at `where`, or reads the directory into a new one.
// Fails with local_file_error "cannot read the configuration WHERE", the
// reason nested in it.
void open_configuration(tarv_document& document, const std::string& where);

// A new document that was never saved is of no use once closed: closes it
// and removes its temporary file. A document with a name is only closed.
void drop_new_document(tarv_document& document) noexcept;

}  // namespace editor
