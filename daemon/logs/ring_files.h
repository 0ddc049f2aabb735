#pragma once
// What the two log managers do alike with their rings: clearing the file,
// and the download file (a record count, then every record in its wire form
// from the oldest on) in an unlinked temporary file.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/io/file_stream.h"
#include "common/io/output_stream.h"
#include "common/posix/error.h"
#include "daemon/core/event.h"

namespace kvnd {

class parameter_set;

// The path of a ring file from parameter name: the value up to its first
// white space. A path longer than the unit's 255-byte buffer is refused.
std::string ring_path(const parameter_set& params, const std::string& name);

// Says as a Warning event what opening the ring of the log called name
// found wrong with its file ("Event log", "Tracking log").
template <class Opened>
void report_opened(const std::string& name, const Opened& found) {
  if (found.started_anew) {
    log_event(severity::warning, category::system, name + " file unreadable: started an empty log");
  }
  if (found.lost > 0) {
    log_event(severity::warning, category::system,
              name + " file cut short: " + std::to_string(found.lost) + " records lost");
  }
}

// Deletes the file and starts an empty ring at the same path.
template <class Ring>
void clear_ring(Ring& ring, const std::string& path) {
  ring.close();
  if (::unlink(path.c_str()) < 0 && errno != ENOENT) posix::throw_errno();
  ring.open(path);
  ring.reset();
}

// The download file, made from pattern (ending in "XXXXXX") and unlinked at
// once so that it vanishes with its descriptor; positioned at its start.
// Record provides write_wire(output_stream&) and a wire_size bound.
template <class Ring>
io::binary::file_stream download_ring(const Ring& ring, std::string pattern) {
  io::binary::file_stream file(posix::check(::mkostemp(pattern.data(), O_CLOEXEC)));
  ::unlink(pattern.c_str());
  using record = typename decltype(ring.read_at(0))::value_type;
  std::uint8_t buffer[record::wire_size];
  const auto write_count = [&](std::uint32_t count) {
    io::packet::output_stream out(buffer, sizeof buffer);
    out.write<std::uint32_t>(count);
    file.seek(0);
    file.write(buffer, out.written());
  };
  write_count(0);
  std::uint32_t written = 0;
  while (const auto found = ring.read_at(written)) {
    io::packet::output_stream out(buffer, sizeof buffer);
    found->write_wire(out);
    file.write(buffer, out.written());
    ++written;
  }
  write_count(written);
  file.seek(0);
  return file;
}

}  // namespace kvnd
