# Run at every build (cmake -P): writes the build's version (see
# git_version.cmake) into OUTPUT for the programs' --version, and as plain
# text into VERSION_FILE for the packages, touching each file only when it
# changes. Inputs: SOURCE_DIR, OUTPUT, VERSION_FILE, BASE_VERSION.
include(${CMAKE_CURRENT_LIST_DIR}/git_version.cmake)
tarv_git_version(version ${SOURCE_DIR} ${BASE_VERSION})
set(content "// Generated at build time; do not edit.
#include \"version/program_version.h\"

namespace tarv {
const char* const program_version = \"${version}\";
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
