# Run at every build (cmake -P): writes the daemon's build identity into OUTPUT,
# touching the file only when its content changes: the version bytes, the
# compiler, the user and the build date. The revision, its id and date are
# the build's version (cmake/program_version.cmake). Inputs: OUTPUT,
# VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH, COMPILER.
string(TIMESTAMP build_date "%Y-%m-%d %H:%M:%S" UTC)
if(DEFINED ENV{USER})
  set(build_user "$ENV{USER}")
else()
  execute_process(COMMAND id -un OUTPUT_VARIABLE build_user OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT build_user)
    set(build_user "unknown")
  endif()
endif()
# The build date changes every time; keep it out of the comparison so that an
# unchanged tree does not relink.
set(content "// Generated at build time; do not edit.
#include \"daemon/core/build_info.h\"

namespace kvnd::build {
const std::uint8_t version[4] = {0, ${VERSION_MAJOR}, ${VERSION_MINOR}, ${VERSION_PATCH}};
const char* const compiler = \"${COMPILER}\";
const char* const user = \"${build_user}\";
")
set(date_line "const char* const date = \"${build_date}\";\n}  // namespace kvnd::build\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  string(FIND "${old}" "${content}" at)
  if(at EQUAL 0)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}${date_line}")
