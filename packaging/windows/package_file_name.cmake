# Read by CPack: velctl-VERSION-windows-x86_64.zip, VERSION as the build wrote it.
include(${CPACK_VEL_VERSION_FILE})
set(CPACK_PACKAGE_FILE_NAME "velctl-${CPACK_PACKAGE_VERSION}-windows-x86_64")
