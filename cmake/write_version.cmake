# Run at every build (cmake -P): writes the version text of this checkout
# into OUTPUT_DIR/version.cpp for the programs and into PACKAGE_FILE for
# CPack.  Files whose text has not changed are left alone, so nothing is
# rebuilt until the commit changes.
#   -DVERSION=x.y.z -DSOURCE_DIR=... -DOUTPUT_DIR=... -DPACKAGE_FILE=...
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/VersionText.cmake)
vel_version_text(VEL_VERSION ${VERSION} ${SOURCE_DIR})
configure_file(${SOURCE_DIR}/src/version/version.cpp.in ${OUTPUT_DIR}/version.cpp @ONLY)
file(CONFIGURE OUTPUT ${PACKAGE_FILE} CONTENT "set(CPACK_PACKAGE_VERSION \"@VEL_VERSION@\")\n" @ONLY)
