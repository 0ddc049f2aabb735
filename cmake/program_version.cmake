# Run at every build (cmake -P): writes the build's version (see
# git_version.cmake) into OUTPUT for the programs' --version, touching the file
# only when it changes. Inputs: SOURCE_DIR, OUTPUT, BASE_VERSION.
include(${CMAKE_CURRENT_LIST_DIR}/git_version.cmake)
tarv_git_version(version ${SOURCE_DIR} ${BASE_VERSION})
set(content "// Generated at build time; do not edit.
#include \"version/program_version.h\"

namespace tarv {
const char* const program_version = \"${version}\";
}  // namespace tarv
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}")
