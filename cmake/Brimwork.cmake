# Helpers shared by every folder's CMakeLists.txt.
#
# A folder is one library: bw_library(name) compiles every .cpp beside its
# CMakeLists.txt (tests/ excluded); bw_tests(name) builds tests/*.cpp into one
# GoogleTest program registered with CTest.

set(BW_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# Add each listed folder that has a CMakeLists.txt.
function(bw_add_folders)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Add every immediate subfolder of DIR that has a CMakeLists.txt.
function(bw_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(bw_warnings target)
  target_compile_options(${target} PRIVATE ${BW_WARNINGS})
endfunction()

# bw_library(NAME [SHARED|STATIC] [SOURCES extra...] [DEPS libs...])
# Libraries are shared by default so that every class registered by name is
# present at start-up whether or not anything refers to it.
function(bw_library name)
  cmake_parse_arguments(A "STATIC;SHARED" "" "SOURCES;DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${A_SOURCES})
  if(A_STATIC)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} SHARED ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  bw_warnings(${name})
endfunction()

# bw_program(NAME SOURCES... [DEPS libs...])
function(bw_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(${name} PRIVATE ${A_DEPS} Threads::Threads)
  bw_warnings(${name})
endfunction()

# Programs that exist only for tests to run (bw_fixture) are built here, not
# among the suite's programs in bin/.
set(BW_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
function(bw_fixture target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BW_FIXTURE_DIR})
endfunction()

# bw_tests(NAME [DIR subdir] [SERIAL] [UNLOADED_LIBRARY_LEAKS] [DEPS libs...]):
# tests/*.cpp (or tests/<subdir>/*.cpp) of the current folder as one program.
# Tests find their fixtures through BW_TEST_DATA (tests/data), the build's
# programs through BW_BIN_DIR and the programs built for tests through
# BW_FIXTURE_DIR. SERIAL runs them while no other test runs: for
# tests that start a whole X server and time its start-up.
# UNLOADED_LIBRARY_LEAKS: in a BW_SANITIZE build, leaks are not checked, only
# memory errors: for tests through libraries that are loaded and unloaded
# again at run time (SDL's X11 back end), whose leaks cannot be named and so
# cannot be suppressed.
function(bw_tests name)
  cmake_parse_arguments(A "SERIAL;UNLOADED_LIBRARY_LEAKS" "DIR" "DEPS;SOURCES" ${ARGN})
  set(testdir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  if(A_DIR)
    set(testdir ${testdir}/${A_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${testdir}/*.cpp)
  list(APPEND srcs ${A_SOURCES})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform
                             ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    BW_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    BW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    BW_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    BW_LIB_DIR="${CMAKE_BINARY_DIR}/lib"
    BW_FIXTURE_DIR="${BW_FIXTURE_DIR}")
  bw_warnings(${name})
  set(serial FALSE)
  if(A_SERIAL)
    set(serial TRUE)
  endif()
  set(environment "")
  if(BW_SANITIZE AND A_UNLOADED_LIBRARY_LEAKS)
    set(environment ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 120 RUN_SERIAL ${serial} ${environment})
endfunction()

# bw_without_sanitizers(targets...): builds the targets without the
# sanitizer and coverage options of a BW_SANITIZE or BW_FUZZ build, for code
# inserted into other programs, which must load before any sanitizer runtime.
function(bw_without_sanitizers)
  foreach(target IN LISTS ARGN)
    foreach(property COMPILE_OPTIONS LINK_OPTIONS)
      get_target_property(options ${target} ${property})
      if(options)
        list(FILTER options EXCLUDE REGEX "^-fsanitize")
        set_target_properties(${target} PROPERTIES ${property} "${options}")
      endif()
    endforeach()
  endforeach()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/BWBundle.cmake)
