# Run at every build (cmake -P): writes the build's version into OUTPUT, the
# one source of every version text the programs show, and as plain text into
# VERSION_FILE for the packages, touching each file only when it changes.
# BASE_VERSION is the release (major.minor.patch); in a git checkout the
# commit count and commit follow it, so that every commit has a version of
# its own that sorts after the one before: 1.5.1+r145.g4fba29f0a1b2; without
# git the release alone. Inputs: SOURCE_DIR, OUTPUT, VERSION_FILE,
# BASE_VERSION.
include(${CMAKE_CURRENT_LIST_DIR}/git_version.cmake)
tarv_git_revision(revision revision_id revision_date ${SOURCE_DIR})
if(revision_id STREQUAL "unknown")
  set(build_tag "")
  set(version "${BASE_VERSION}")
else()
  set(build_tag "r${revision}.g${revision_id}")
  set(version "${BASE_VERSION}+${build_tag}")
endif()
# A four-part file version holds 16-bit numbers.
if(revision GREATER 65535)
  set(file_revision 65535)
else()
  set(file_revision ${revision})
endif()
set(content "// Generated at build time; do not edit.
#include \"common/version/program_version.h\"

namespace tarv {
const char* const program_version = \"${version}\";
const char* const release_version = \"${BASE_VERSION}\";
const char* const build_tag = \"${build_tag}\";
const char* const revision = \"${revision}\";
const char* const revision_id = \"${revision_id}\";
const char* const revision_date = \"${revision_date}\";
const char* const file_version = \"${BASE_VERSION}.${file_revision}\";
}  // namespace tarv
")
function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()
write_if_changed(${OUTPUT} "${content}")
write_if_changed(${VERSION_FILE} "${version}\n")
