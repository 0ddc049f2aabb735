# Run by the build (cmake -P): the Debian changelog of the packages, one entry
# for the version of VERSION_FILE, dated with the commit it was built from
# (the build's time outside git), compressed as Debian wants it into OUTPUT.
# Inputs: SOURCE_DIR, VERSION_FILE, MAINTAINER, OUTPUT.
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%aD WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE date RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT date OR failed)
  execute_process(COMMAND date -R OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(commit "a source tree outside git")
endif()
string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
file(WRITE ${plain} "tarv (${version}) unstable; urgency=medium

  * Built from ${commit}.

 -- ${MAINTAINER}  ${date}
")
file(REMOVE ${OUTPUT})
execute_process(COMMAND gzip -9n ${plain} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot compress ${plain}")
endif()
