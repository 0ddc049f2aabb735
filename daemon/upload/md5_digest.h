#pragma once
// MD5 (RFC 1321) digests of files, as application packages carry them.

#include <string>

#include "common/io/file_stream.h"

namespace kvnd {

// The digest of the whole file as 32 lowercase hexadecimal digits; the file
// is read from its start and left positioned there again.
std::string md5_hex(io::binary::file_stream& file);

}  // namespace kvnd
