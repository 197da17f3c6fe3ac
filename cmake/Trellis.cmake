# Helpers shared by the folders' CMakeLists.txt files.
#
# trellis_record_library(NAME lib...)
#   Notes a library and the libraries it links for the layering check: the
#   top CMakeLists.txt writes every note to library-links.txt in the build
#   directory, one line "library archive linked...", which
#   tests/layering/library_layers.sh reads; and its sources to
#   library-sources.txt, one line "library folder source:source:...", which
#   tests/layering/include_layers.sh reads with the links.
function(trellis_record_library name)
  string(JOIN " " linked ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TRELLIS_LIBRARY_LINKS "${name} $<TARGET_FILE:${name}> ${linked}")
  set_property(GLOBAL APPEND PROPERTY TRELLIS_LIBRARY_SOURCES
    "${name} $<TARGET_PROPERTY:${name},SOURCE_DIR> $<JOIN:$<TARGET_PROPERTY:${name},SOURCES>,:>")
endfunction()

# trellis_library(NAME folder-lib [DIRS dir...] DEPS lib...)
#   A static library of every .cpp in the given directories (relative to the
#   calling folder; "." by default). DEPS are the libraries it uses, each
#   linked once after it: a library that uses one above it fails to link, and
#   the layering check (tests/layering) names a circle of DEPS.
function(trellis_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;EXTRA" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ".")
  endif()
  set(srcs)
  foreach(d ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  list(APPEND srcs ${ARG_EXTRA})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_include_directories(${name} SYSTEM PUBLIC ${Boost_INCLUDE_DIRS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  trellis_record_library(${name} ${ARG_DEPS})
endfunction()

# trellis_test(NAME test-exe DIRS dir... DEPS lib...)
#   One GoogleTest executable of every .cpp in the given directories; each
#   test case becomes one ctest test.
function(trellis_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;EXTRA" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS ".")
  endif()
  set(srcs)
  foreach(d ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  list(APPEND srcs ${ARG_EXTRA})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(TRELLIS_SANITIZE)
    # No leak check in a death test's child (the file says why).
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Support/DeathTestLeaks.cpp)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TRELLIS_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# trellis_static_program(TARGET [DYNAMIC_C_LIBRARY])
#   Links a program statically: it then starts without the dynamic loader (no
#   shared libraries to map, no relocations or symbol look-ups), which is most
#   of the start-up of a short run. Where the host has no static C library,
#   the C++ runtime alone is linked in.
#   DYNAMIC_C_LIBRARY: the C++ runtime is linked in, the C library stays
#   shared, so that a preloaded library can stand in for its clock (time,
#   gettimeofday, clock_gettime): a run seeded from the clock is repeated
#   under a pinned clock (faketime). The program is linked at a fixed
#   address where the linker allows it, which halves the loader's work.
#   Under the sanitizers (TRELLIS_SANITIZE) the program is linked as any
#   other: their runtimes are shared libraries that need the dynamic C
#   library and the dynamic loader.
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
function(trellis_static_program target)
  cmake_parse_arguments(PARSE_ARGV 1 SP "DYNAMIC_C_LIBRARY" "" "")
  if(TRELLIS_SANITIZE)
    return()
  endif()
  if(NOT DEFINED TRELLIS_STATIC_LINK_WORKS)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("#include <iostream>\nint main() { std::cout << 1; return 0; }"
      TRELLIS_STATIC_LINK_WORKS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  endif()
  if(TRELLIS_STATIC_LINK_WORKS AND NOT SP_DYNAMIC_C_LIBRARY)
    target_link_options(${target} PRIVATE -static)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    if(SP_DYNAMIC_C_LIBRARY)
      check_linker_flag(CXX -no-pie TRELLIS_NO_PIE_WORKS)
      if(TRELLIS_NO_PIE_WORKS)
        target_link_options(${target} PRIVATE -no-pie)
      endif()
    endif()
  endif()
endfunction()
