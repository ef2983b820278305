# bw_bundle(NAME PRINCIPAL class SOURCES... [DEPS libs...] [RESOURCES dir] [DIR outdir] [BUNDLE_NAME b])
# A plug-in bundle: <outdir>/<b>.bundle (b defaults to NAME) holding <b>.so and Resources/
# (the RESOURCES folder, and an Info.plist naming the principal class and
# the plug-in interface version of platform/BWPlugIn.h). outdir defaults to
# <build>/bundles.
file(STRINGS ${CMAKE_SOURCE_DIR}/platform/BWPlugIn.h bw_plugin_version_line
     REGEX "^#define BW_PLUGIN_INTERFACE_VERSION [0-9]+")
string(REGEX REPLACE ".* ([0-9]+)$" "\\1" BW_PLUGIN_INTERFACE_VERSION "${bw_plugin_version_line}")

function(bw_bundle name)
  cmake_parse_arguments(A "" "PRINCIPAL;RESOURCES;DIR;BUNDLE_NAME" "SOURCES;DEPS" ${ARGN})
  set(outdir ${CMAKE_BINARY_DIR}/bundles)
  if(A_DIR)
    set(outdir ${A_DIR})
  endif()
  set(bname ${name})
  if(A_BUNDLE_NAME)
    set(bname ${A_BUNDLE_NAME})
  endif()
  set(bundle ${outdir}/${bname}.bundle)
  add_library(${name} MODULE ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(${name} PRIVATE ${A_DEPS} Threads::Threads)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${bname} LIBRARY_OUTPUT_DIRECTORY ${bundle})
  bw_warnings(${name})
  file(MAKE_DIRECTORY ${bundle}/Resources)
  file(WRITE ${bundle}/Resources/Info.plist
       "{\n  HVPrincipalClass = ${A_PRINCIPAL};\n  BWPlugInInterfaceVersion = ${BW_PLUGIN_INTERFACE_VERSION};\n}\n")
  if(A_RESOURCES)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${A_RESOURCES} ${bundle}/Resources)
  endif()
endfunction()
