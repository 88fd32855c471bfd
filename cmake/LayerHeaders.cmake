# Each library of src/ shows its users its own headers and nothing else of
# src/, so that an include against the layering does not compile.  Code
# includes "<layer>/<name>.h"; the include folder a library exports holds one
# symbolic link, <layer>, to its source folder.  A library sees its own
# headers and those of the libraries it links, no other folder.

# vel_layer_headers(<target> <layer>): <target> exports src/<layer> as
# "<layer>/..." (the current source folder).
function(vel_layer_headers target layer)
  vel_exported_headers(${target} ${layer} ${CMAKE_CURRENT_SOURCE_DIR} ${layer})
endfunction()

# vel_exported_headers(<target> <name> <path> <as>): <target> exports <path>
# (a folder or one header) as "<as>", through a folder of the build tree of
# its own, <name>.
function(vel_exported_headers target name path as)
  set(include_dir ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(link ${include_dir}/${as} ABSOLUTE)
  get_filename_component(link_dir ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${link_dir})
  file(CREATE_LINK ${path} ${link} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${include_dir})
  else()
    target_include_directories(${target} PUBLIC ${include_dir})
  endif()
endfunction()
