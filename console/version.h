#pragma once
// What the About dialog shows of this build: its version (the release and
// its build tag, as every program's --version prints it), the day of its
// commit, and the maker's notice.

#include <string>

#include "common/version/program_version.h"

namespace kvnd::version {

// "1.5.1+r145.g4fba29f0a1b2": the three-part release and the build tag.
inline std::string number_and_tag() { return tarv::program_version; }
// "2026-12-15", the date of the build's revision.
inline std::string release_date() { return std::string(tarv::revision_date).substr(0, 10); }
inline constexpr const char* notice = "TARV unit console, (c) the TARV developers";

}  // namespace kvnd::version
