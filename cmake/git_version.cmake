# The build's version from git, one computation for every version text.
#
# tarv_git_revision(COUNT ID DATE SOURCE_DIR): the number of commits up to
# HEAD, its commit id (12 hexadecimal digits) and its commit date
# ("2026-12-15 10:00:00 +0100"); without git (or outside a checkout): 0,
# "unknown" and the build's own date and time in UTC.
function(tarv_git_revision count_out id_out date_out source_dir)
  set(count "0")
  set(id "unknown")
  string(TIMESTAMP date "%Y-%m-%d %H:%M:%S +0000" UTC)
  if(NOT GIT_EXECUTABLE)
    find_program(GIT_EXECUTABLE git)
  endif()
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H%n%ci WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE head RESULT_VARIABLE head_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # The count is of the very commit read above, not of a later HEAD.
    if(NOT head_failed AND head MATCHES "^([0-9a-f]+)\n(.+)$")
      set(commit ${CMAKE_MATCH_1})
      set(commit_date "${CMAKE_MATCH_2}")
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count ${commit} WORKING_DIRECTORY ${source_dir}
                      OUTPUT_VARIABLE commits RESULT_VARIABLE count_failed OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
      if(NOT count_failed AND commits MATCHES "^[0-9]+$")
        set(count "${commits}")
        string(SUBSTRING ${commit} 0 12 id)
        set(date "${commit_date}")
      endif()
    endif()
  endif()
  set(${count_out} "${count}" PARENT_SCOPE)
  set(${id_out} "${id}" PARENT_SCOPE)
  set(${date_out} "${date}" PARENT_SCOPE)
endfunction()
