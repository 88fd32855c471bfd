# Toolchain for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64);
# the windows preset (CMakePresets.json) uses it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: GCC 12's win32 model has no std::thread.  C for
# GoogleTest's project, which enables it.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthreads linked in: an .exe needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Tests run the .exe files under Wine (Debian's wine64) where it is installed.
find_program(VEL_WINE wine64 PATHS /usr/lib/wine)
if(VEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEL_WINE})
endif()
