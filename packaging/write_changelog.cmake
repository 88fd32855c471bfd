# Run at build time (cmake -P): the Debian changelog that a native package
# ships, gzipped, with one entry for the version the build wrote.  Its date
# is that of the commit, so that the same commit gives the same file.
#   -DVERSION_FILE=version_package.cmake -DSOURCE_DIR=... -DMAINTAINER=... -DOUTPUT=changelog.gz
cmake_minimum_required(VERSION 3.25)
include(${VERSION_FILE})
set(date "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%aD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT date)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
file(WRITE ${OUTPUT}.txt "vel-loader (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * vel-loader ${CPACK_PACKAGE_VERSION}; the changes are in the project's git
    history.

 -- ${MAINTAINER}  ${date}
")
execute_process(COMMAND gzip -9nc ${OUTPUT}.txt OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
