#pragma once
// The service area table as the unit's "service-areas" text file: a "#sam2"
// header, then one line per service area.

#include <istream>
#include <ostream>

#include "editor/document/tarv_document.h"

namespace editor {

void write_service_area_table(tarv_document& document, std::ostream& out);

// Inserts every line's service area into the document. A line that is too
// long or cannot be read fails with "corrupt service area table, please reset
// TARV configuration"; a malformed line fails with its field's error. The
// service areas of the lines before a failure stay in the document.
void read_service_area_table(tarv_document& document, std::istream& in);

}  // namespace editor
