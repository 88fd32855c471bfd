# vel_version_text(<out> <version> <source dir>): <version>, and when <source
# dir> is a git checkout the commit it is at, as
# <version>+git<commits>.g<hash>, with ".dirty" after it when files differ
# from that commit.  The commit count keeps snapshot packages in order.
function(vel_version_text out version source_dir)
  set(text ${version})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE count_failed
      OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --abbrev=7 --exclude=* --dirty=.dirty
      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE describe_failed
      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT count_failed AND NOT describe_failed)
      set(text "${version}+git${count}.g${commit}")
    endif()
  endif()
  set(${out} ${text} PARENT_SCOPE)
endfunction()
