#pragma once
// The version of this build, made once by the build from git and shown by
// every program: --version prints program_version, as the packages carry
// it; the other forms below are its parts, for the texts whose form is
// fixed (the daemon's version block, the About boxes).

namespace tarv {

// The release, then the commit it was built from ("1.5.1+r145.g4fba29f0a1b2");
// the release alone when built outside a git checkout.
extern const char* const program_version;
// "1.5.1"
extern const char* const release_version;
// "r145.g4fba29f0a1b2", the part of program_version after "+"; empty without git.
extern const char* const build_tag;
// The number of commits ("145"; "0" without git), the commit's id
// ("4fba29f0a1b2"; "unknown") and its date ("2026-12-15 10:00:00 +0100"; the
// build's own without git).
extern const char* const revision;
extern const char* const revision_id;
extern const char* const revision_date;
// Four numbers: the release and the number of commits ("1.5.1.145").
extern const char* const file_version;

}  // namespace tarv
