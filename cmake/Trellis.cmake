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

# How the tests build. They are two thirds of the build's compile CPU, so
# their code builds cheaper than the production code (which keeps -O2 -g;
# assertions stay on everywhere):
# - -Og and line tables only (-g1): a failure's stack and a debugger's
#   backtrace still name files and lines; -Og -g1 compiles a test unit in
#   under half the time of -O2 -g (a quarter less than -O1 -g1), and its
#   object is a third the size. The simulators' own code, which the tests
#   spend their time in, is the production libraries' (-O2).
# - unity builds: every .cpp of one test executable (or test-support
#   library) is compiled as one unit (TRELLIS_TEST_UNITY_BATCH sources per
#   unit; 0, the default, puts the whole target in one), so the headers are
#   parsed, and their inline functions and GoogleTest's templates are
#   emitted, once per target rather than once per file.
# - lld links the tests where it is installed (check_linker_flag), GNU ld
#   elsewhere.
#
# Unity builds and a new test file. With all the sources of a target in one
# unit, each file meets every other file of its target, and a clash shows in
# the change that adds it, never later when another file moves a batch
# boundary. What clashes, and what the compiler says:
# - the same name at file scope in two files (a helper in an anonymous
#   namespace, a static function, a constant, a type, a using-alias to a
#   different type): "redefinition of ..." or "conflicting declaration";
# - `using namespace` that makes a name ambiguous: "reference to ... is
#   ambiguous";
# - a macro: "X redefined" is only a warning, so a test file #undefs the
#   macros it defines at its end (as tests/Ops/MemoryOpsTest.cpp does);
# - two helpers of one name with different parameters overload each other
#   without a word, and a call may then pick the other file's: a helper
#   that several files need lives once in the folder's support header
#   (tests/Placement/PlacementTestSupport.h's L and Text), and a file's own
#   helper has a name that says what it does.
# Handle a clash in the new file: give its helper a name of its own (a
# prefix after the file's subject does). Only where the two files must keep
# the same names, keep the new file out of the unit:
#   set_source_files_properties(NewTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# in the folder's CMakeLists.txt, with a line that says why.
# -DTRELLIS_TEST_UNITY=OFF builds every test file on its own (to find which
# file a clash or an error is in, or to compare).
option(TRELLIS_TEST_UNITY "Build each test target as unity units" ON)
set(TRELLIS_TEST_UNITY_BATCH 0 CACHE STRING "Test sources per unity unit; 0: the whole target in one")
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TRELLIS_LLD_WORKS)

# trellis_test_build(TARGET): the tests' build settings above, for a test
# executable or a test-support library.
function(trellis_test_build target)
  if(NOT TRELLIS_SANITIZE)
    # After the build type's -O2 -g, so these win. (The sanitizers' build is
    # -O1 -g1 throughout.)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Og -g1>)
  endif()
  if(TRELLIS_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${TRELLIS_TEST_UNITY_BATCH})
  endif()
  get_target_property(type ${target} TYPE)
  if(TRELLIS_LLD_WORKS AND type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# trellis_test(NAME test-exe DIRS dir... DEPS lib...)
#   One GoogleTest executable of every .cpp in the given directories; each
#   test case becomes one ctest test. Built as trellis_test_build says.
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
  trellis_test_build(${name})
  # Signals at their default, whatever the runner was started with (the file says why).
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Support/DefaultSignals.cpp)
  if(TRELLIS_SANITIZE)
    # No leak check in a death test's child (the file says why).
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Support/DeathTestLeaks.cpp)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TRELLIS_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# trellis_script_test(NAME SCRIPT ARGS arg... [TIMEOUT seconds] ENVIRONMENT VAR=value...)
#   One ctest test that runs `bash SCRIPT ARGS` with the given environment.
#   Its limit is TIMEOUT (60 seconds by default), four times as long in the
#   sanitizers' build, whose programs run several times slower: one rule for
#   every scripted test. It starts with every signal at its default, whatever
#   ctest was started with (a background job, nohup, a CI runner): a run
#   leaves a signal it was started with ignored ignored, and the tests that
#   signal a run expect what an interactive start gives.
function(trellis_script_test NAME)
  cmake_parse_arguments(PARSE_ARGV 1 ST "" "SCRIPT;TIMEOUT" "ARGS;ENVIRONMENT")
  if(NOT ST_TIMEOUT)
    set(ST_TIMEOUT 60)
  endif()
  if(TRELLIS_SANITIZE)
    math(EXPR ST_TIMEOUT "${ST_TIMEOUT} * 4")
  endif()
  add_test(NAME ${NAME} COMMAND env --default-signal bash ${ST_SCRIPT} ${ST_ARGS})
  set_tests_properties(${NAME} PROPERTIES TIMEOUT ${ST_TIMEOUT} ENVIRONMENT "${ST_ENVIRONMENT}")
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
