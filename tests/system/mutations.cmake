# Seeded mutations of every reader's input, run under both simulators where
# the input applies to both: the Fluxion binary, the Alpha executable, the
# option file (-include), the -rerun file, the applications file, and, for
# osprey, the layout file, the hand-placement pin file and the profile.
# Every run must end as the simulators promise to end bad input (see
# tests/Support/RunEnding.h); each reader has its fixed seed. Two cases keep
# the mends of what the mutants found: a call to where the program has
# nothing, and a register returned twice.
# Uses the fixtures of the entry tests and the bundled example.
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)

# Makes the mutants, runs them, judges the endings.
add_executable(reader_mutations reader_mutations.cpp)
target_link_libraries(reader_mutations PRIVATE trellis_test_support)

# The Alpha program that the executable's mutants start from (both forms).
# Pages of 8 KiB (the default alignment leaves 52 KiB of padding to damage).
trellis_alpha_program(NAME mutation_program SOURCES mutations/program.c CFLAGS -Wl,-z,max-page-size=0x2000)

# A program that calls where it has nothing (the ending the executable's
# mutants meet most).
trellis_alpha_program(NAME mutation_wild_jump SOURCES mutations/wild_jump.c NO_ECOFF)

# The example's function returning one register twice.
trellis_fx_fixture(mutation_poly_twice mutations/poly_twice.fxs ELF ${CMAKE_SOURCE_DIR}/examples/poly)

# osprey's runs seeded by the clock (the worst-case layout, the annealer,
# random placements) repeat only with the clock pinned: libfaketime is
# preloaded into them. Without it the test fails.
find_file(FAKETIME_LIBRARY libfaketime.so.1
  PATHS /usr/lib/x86_64-linux-gnu/faketime /usr/lib/aarch64-linux-gnu/faketime /usr/lib/faketime
        /usr/lib64/faketime /usr/local/lib/faketime
  NO_DEFAULT_PATH)
if(NOT FAKETIME_LIBRARY)
  set(FAKETIME_LIBRARY "libfaketime.so.1-not-found")
endif()

set(_mutation_readers fluxion alpha options rerun applications layout pins profile)
trellis_system_tests(mutations CASES ${_mutation_readers} wild_jump returned_twice clock_objects TIMEOUT 180
  ENVIRONMENT
    MUTATE=$<TARGET_FILE:reader_mutations>
    GLIDER=$<TARGET_FILE:glider>
    OSPREY=$<TARGET_FILE:osprey>
    FIXTURES=${CMAKE_BINARY_DIR}/fixtures
    FXAS=$<TARGET_FILE:fxas>
    SOURCE_DIR=${CMAKE_SOURCE_DIR}
    POLY=${CMAKE_SOURCE_DIR}/examples/poly
    ALPHA_ELF=${mutation_program_ELF}
    ALPHA_ECOFF=${mutation_program_ECOFF}
    WILD_JUMP=${mutation_wild_jump_ELF}
    QEMU_ALPHA=${QEMU_ALPHA}
    CLOCK_LIBRARY=${FAKETIME_LIBRARY})
# Each case runs two simulators at a time.
foreach(_reader ${_mutation_readers})
  set_tests_properties(mutations_${_reader} PROPERTIES PROCESSORS 2)
endforeach()
