#pragma once
// Digests of files: MD5 (RFC 1321), as application packages carry them,
// and SHA-256, which their signatures cover.

#include <string>

#include "common/io/file_stream.h"
#include "common/package/signature.h"

namespace kvnd {

// The digest of the whole file as 32 lowercase hexadecimal digits; the file
// is read from its start and left positioned there again.
std::string md5_hex(io::binary::file_stream& file);

// The SHA-256 of the whole file, read as md5_hex reads it.
tarv::package::sha256_digest sha256_of(io::binary::file_stream& file);

}  // namespace kvnd
