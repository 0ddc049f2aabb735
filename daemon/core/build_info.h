#pragma once
// The build's identity, filled in by the build system. The revision, its id
// and its date are those of the build's version, which every program shows.

#include <cstdint>
#include <string>

#include "common/version/program_version.h"

namespace kvnd::build {

// Bytes 1..3: major, minor and patch version.
extern const std::uint8_t version[4];
inline const char* const& revision = tarv::revision;
inline const char* const& revision_id = tarv::revision_id;
// "YYYY-MM-DD HH:MM:SS +ZZZZ"
inline const char* const& revision_date = tarv::revision_date;
extern const char* const compiler;
extern const char* const user;
extern const char* const date;

// "YYYY-MM-DD ..." as "Month D, YYYY" ("???" for a month outside 1..12).
std::string format_revision_date(const std::string& date);
// "1.5.1"
std::string version_text();
// The seven "\r\n"-ended lines that --version prints.
std::string version_block();

}  // namespace kvnd::build
