#pragma once
// The configuration between the document and a unit, and application code
// to a unit.

#include <string>
#include <utility>
#include <vector>

#include "editor/transfer/communication_settings.h"
#include "editor/transfer/transfer_file.h"
#include "editor/transfer/transfer_host.h"

namespace editor {

class tarv_document;

// The package "lzma" of the document's files as the upload sends it: the
// service area table, the coordinated areas, then per service area its modem
// configuration and its service bounds. Fails with "service bounds not
// found for specified service area" when an area has none.
bytes make_configuration_package(tarv_document& document, progress_view& progress);

// The same files as names and contents, in the same order.
std::vector<std::pair<std::string, bytes>> configuration_file_contents(tarv_document& document);

// Fills the (new or cleared) document from a directory of the unit's files,
// as a download does from the unit: "service-areas" (which must be there),
// "coordinated-areas" (none when missing), and each area's "modem-config-"
// and "service-bounds-" files (an area keeps none when its file is missing).
void read_configuration_directory(tarv_document& document, const std::string& dir);

// Packs the document's files into the package "lzma" and sends it, through
// the file transfer in wide-area mode, else over the TCP stream service,
// then waits until the unit has applied it (upload_outcome.h): a unit that
// did not apply all of it fails the upload with unit_refusal, which says
// what it refused. Returns false when the unit is too old to take it (the
// operator has been told so). Nothing in the document changes.
bool upload_configuration(const communication_settings& settings, tarv_document& document, transfer_host& host);

// Packs the given unit files (names and contents, in the order the unit
// applies them) into the package "lzma" and sends it as
// upload_configuration does, without asking the unit's version first: for
// callers that send a part of a configuration and know the unit already.
void upload_configuration_files(const communication_settings& settings,
                                const std::vector<std::pair<std::string, bytes>>& files, transfer_host& host);

// Replaces the document's configuration with the unit's, always over the TCP
// stream service. Returns false when the operator stopped it before anything
// changed. A failure after the document was cleared leaves what had been
// downloaded before it in the document.
bool download_configuration(const communication_settings& settings, tarv_document& document, transfer_host& host);

// Sends the application package at path (a ".app" file) to the unit as
// "lzma". A failure of the file transfer is "FerryCast2 Error", with the
// library's error nested in it. With a signing key (the path of an Ed25519
// private key in a PEM file) the package is signed first, for units that
// take only signed packages; the file at path stays as it is.
void upload_application_code(const communication_settings& settings, const std::string& path, transfer_host& host,
                             const std::string& signing_key = {});

}  // namespace editor
