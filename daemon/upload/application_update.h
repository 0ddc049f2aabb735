#pragma once
// Application packages: a received list whose first file is "manifest"
// replaces program files of the unit. Every file is checked against the
// manifest before the first one is written.

#include <string>

#include "daemon/upload/application_key.h"
#include "daemon/upload/manifest.h"
#include "daemon/upload/received_file.h"

namespace kvnd {

// Whether files are an application package rather than ordinary items.
bool is_application_package(const received_list& files);

// Reads the manifest and checks every file after it against it ("Extra
// files in application upload", "MD5 file checksum failed for application
// file", "Files missing in application upload"); nothing is written.
manifest check_application(received_list& files);

// What the signature check found in a package that the unit installs.
enum class package_signature { valid, not_signed, not_checked };

// Checks the signature of a package that passed check_application. With a
// key (APPLICATION-KEY) the package must carry exactly one signature line
// and it must be the key's signature of the package's signed content
// (common/package/signature.h); otherwise it fails with "Application
// package refused: " and the reason. Without a key nothing is verified:
// not_signed or not_checked says whether the package carried a signature.
package_signature check_signature(received_list& files, const manifest& entries, const application_key* key);

// Writes each checked file to its destination: root followed by the
// manifest's directory, "/" and the name (root is empty on a unit; tests
// install into a private tree). A failure while writing names the file it
// was writing; the files written before it stay.
void install_application(received_list& files, const manifest& entries, const std::string& root);

// Stops the programs that an update replaces while they run: the console
// ("tarvc") and "lcd".
void stop_replaced_programs();

}  // namespace kvnd
