#pragma once
// Signing an application package (a ".app" file) with the vendor's Ed25519
// private key, so that a unit with APPLICATION-KEY installs it: the
// signature line goes into the package's manifest
// (common/package/signature.h) and the package is written again in the
// form it came in, LZMA-compressed or a plain package stream. A signature
// the manifest had already is replaced.

#include <string>

#include "editor/transfer/transfer_file.h"

namespace editor {

// The signed package of package (the bytes of a ".app" file), signed with
// the PEM private key at key_path. Fails with local_file_error: the key
// cannot be read or is not Ed25519, the bytes are not a package, or its
// first file is not "manifest".
bytes sign_application_package(const bytes& package, const std::string& key_path);

// Reads the package file at path, signs it and writes the result to output
// (which may be path: the file is replaced whole).
void sign_application_file(const std::string& path, const std::string& key_path, const std::string& output);

}  // namespace editor
