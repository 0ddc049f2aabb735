# Run at every build (cmake -P): writes the daemon's build identity into OUTPUT,
# touching the file only when its content changes. Inputs: SOURCE_DIR, OUTPUT,
# VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH, COMPILER.
find_package(Git QUIET)
set(revision "0")
set(revision_id "unknown")
string(TIMESTAMP build_date "%Y-%m-%d %H:%M:%S" UTC)
set(revision_date "${build_date} +0000")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE git_count RESULT_VARIABLE count_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE git_id RESULT_VARIABLE id_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ci WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE git_date RESULT_VARIABLE date_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT count_failed AND NOT id_failed AND NOT date_failed)
    set(revision "${git_count}")
    set(revision_id "${git_id}")
    set(revision_date "${git_date}")
  endif()
endif()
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
#include \"core/build_info.h\"

namespace kvnd::build {
const std::uint8_t version[4] = {0, ${VERSION_MAJOR}, ${VERSION_MINOR}, ${VERSION_PATCH}};
const char* const revision = \"${revision}\";
const char* const revision_id = \"${revision_id}\";
const char* const revision_date = \"${revision_date}\";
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
