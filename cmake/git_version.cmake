# tarv_git_version(OUT SOURCE_DIR BASE): the version the build and its packages
# carry. BASE is the project's version; in a git checkout the commit count and
# commit follow it, so that every commit has a version of its own that sorts
# after the one before: 1.5.1+r145.g4fba29f0a1b2. Without git: BASE alone.
function(tarv_git_version out source_dir base)
  set(version "${base}")
  if(NOT GIT_EXECUTABLE)
    find_program(GIT_EXECUTABLE git)
  endif()
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE count RESULT_VARIABLE count_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE id RESULT_VARIABLE id_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT count_failed AND NOT id_failed AND count MATCHES "^[0-9]+$" AND id MATCHES "^[0-9a-f]+$")
      set(version "${base}+r${count}.g${id}")
    endif()
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()
