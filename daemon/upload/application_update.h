#pragma once
// Application packages: a received list whose first file is "manifest"
// replaces program files of the unit. Every file is checked against the
// manifest before the first one is written.

#include <string>

#include "upload/received_file.h"

namespace kvnd {

// Whether files are an application package rather than ordinary items.
bool is_application_package(const received_list& files);

// Checks every file after the manifest ("Extra files in application
// upload", "MD5 file checksum failed for application file", "Files missing
// in application upload") and only then writes each to its destination:
// root followed by the manifest's directory, "/" and the name (root is empty
// on a unit; tests install into a private tree). A failure while writing
// names the file it was writing; the files written before it stay.
void install_application(received_list& files, const std::string& root);

// Stops the programs that an update replaces while they run: the console
// ("tarvc") and "lcd".
void stop_replaced_programs();

}  // namespace kvnd
