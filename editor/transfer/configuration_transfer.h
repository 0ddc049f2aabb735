#pragma once
// The configuration between the document and a unit, and application code
// to a unit.

#include <string>

#include "transfer/communication_settings.h"
#include "transfer/transfer_host.h"

namespace editor {

class tarv_document;

// Packs the document's files into the package "lzma" and sends it, through
// the file transfer in wide-area mode, else over the TCP stream service.
// Returns false when the unit is too old to take it (the operator has been
// told so). Nothing in the document changes.
bool upload_configuration(const communication_settings& settings, tarv_document& document, transfer_host& host);

// Replaces the document's configuration with the unit's, always over the TCP
// stream service. Returns false when the operator stopped it before anything
// changed. A failure after the document was cleared leaves what had been
// downloaded before it in the document.
bool download_configuration(const communication_settings& settings, tarv_document& document, transfer_host& host);

// Sends the application package at path (a ".app" file) to the unit as
// "lzma". A failure of the file transfer is "FerryCast2 Error", with the
// library's error nested in it.
void upload_application_code(const communication_settings& settings, const std::string& path, transfer_host& host);

}  // namespace editor
