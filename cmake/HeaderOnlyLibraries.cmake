# CLI11::CLI11 and nlohmann_json::nlohmann_json, both header-only.  A native
# build takes the CMake packages of Debian's libcli11-dev and
# nlohmann-json3-dev.  A cross build takes the same headers, but only their
# own folders: these are linked into one include folder of the build tree,
# so that no other header of the build machine (its C library above all)
# can reach the cross compiler.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 REQUIRED)
  find_package(nlohmann_json REQUIRED)
  return()
endif()

function(vel_build_machine_headers target folder header)
  if(TARGET ${target})
    return()
  endif()
  find_path(VEL_${folder}_HEADERS ${folder}/${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VEL_${folder}_HEADERS)
    message(FATAL_ERROR "${folder}/${header} not found in /usr/include: install the Debian package of ${target}")
  endif()
  set(include_dir ${CMAKE_BINARY_DIR}/build-machine-headers)
  file(MAKE_DIRECTORY ${include_dir})
  file(CREATE_LINK ${VEL_${folder}_HEADERS}/${folder} ${include_dir}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
endfunction()

vel_build_machine_headers(CLI11::CLI11 CLI CLI.hpp)
vel_build_machine_headers(nlohmann_json::nlohmann_json nlohmann json.hpp)
