#pragma once
// The manifest of an application package: its first file, named
// "manifest", a text that says for every other file where it goes, with
// which permissions, and what its MD5 digest is.

#include <sys/types.h>

#include <map>
#include <string>

namespace kvnd {

struct manifest_entry {
  mode_t mode;            // permission bits the file is created with
  std::string directory;  // the file is written to directory + "/" + name
  std::string md5;        // 32 lowercase hexadecimal digits
};

// By file name.
using manifest = std::map<std::string, manifest_entry>;

// Reads the manifest file at path, line by line (lines of at most 254
// characters; a longer line ends the reading). Lines beginning with ";" and
// lines without fields are skipped; other lines hold name, octal mode,
// directory and digest, separated by any run of ",", carriage returns and
// line feeds. A later line for a name replaces an earlier one. Fails with
// "failed to open manifest", or "invalid manifest" for a line with fewer
// than four fields, a mode that is not octal or a directory with a ".."
// step, which would leave the tree packages install into.
manifest read_manifest(const std::string& path);

}  // namespace kvnd
