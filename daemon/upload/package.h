#pragma once
// Packages: several files in one stream. All integers are unsigned 32-bit
// big-endian: the file count, then per file the name length, the name (no
// terminator), the size and the content.

#include "common/io/abstract_stream.h"
#include "daemon/upload/received_file.h"

namespace kvnd {

// Reads a package from in, each file into a temporary file of its own
// (closed once written), and appends them to into in package order. A file larger than
// the largest item is refused ("Invalid file size!").
void unpack(io::packet::abstract_input_stream& in, received_list& into);

// Reads a plain file of size bytes from in into a new temporary file for
// name, in pieces of at most piece bytes, and returns it closed.
received_file receive_file(io::packet::abstract_input_stream& in, const std::string& name, std::uint32_t size,
                           std::size_t piece);

// A big-endian 32-bit integer read from in.
std::uint32_t read_u32(io::packet::abstract_input_stream& in);
// A 32-bit length and that many bytes; a length above limit fails with
// "invalid name" before anything more is read.
std::string read_name(io::packet::abstract_input_stream& in, std::size_t limit);

}  // namespace kvnd
