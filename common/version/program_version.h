#pragma once
// The version of this build, as every program's --version prints it and the
// packages carry it: the release, then the commit it was built from
// ("1.5.1+r145.g4fba29f0a1b2").

namespace tarv {

extern const char* const program_version;

}  // namespace tarv
