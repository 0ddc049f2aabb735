#pragma once
// The boot counts of this unit's SNMPv3 engines, kept in a text file of
// lines "ENGINE-ID COUNT". Every start of an engine raises its count, so
// that the engine's DES salts, which begin with the count, never repeat
// after a restart.

#include <cstdint>
#include <string>

namespace kvnd::acu::snmp {

// Adds one to the engine's count (a missing file or entry counts as 0),
// saves the file and returns the new count. Fails with posix::error when
// the file cannot be read or written, and with a runtime error naming the
// line that is not "ENGINE-ID COUNT".
std::uint32_t raise_boot_counter(const std::string& path, const std::string& engine_id);

}  // namespace kvnd::acu::snmp
