# The memory operations through glider: a native program that stores its
# argument and loads it back in wave order, one that issues a request of
# every kind, and an Alpha program whose record shuffle is a dataflow
# function of loads and stores of every width; through glider and osprey, a
# byte load after a wider store to overlapping bytes.
include(${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/Fluxion.cmake)

trellis_alpha_program(NAME memops_shuffle SOURCES memops/shuffle.c NO_ECOFF)
trellis_fx_fixture(memops_shuffle memops/shuffle.fxs ELF ${memops_shuffle_ELF} DEPENDS memops_shuffle)
foreach(_fx store_load kinds overlap_late overlap_early)
  trellis_fx_fixture(memops_${_fx} memops/${_fx}.fxs)
endforeach()

trellis_system_tests(memops CASES store_load kinds alpha_shuffle overlapping_widths
  ENVIRONMENT
    GLIDER=$<TARGET_FILE:glider>
    OSPREY=$<TARGET_FILE:osprey>
    QEMU_ALPHA=${QEMU_ALPHA}
    FIXTURES=${CMAKE_BINARY_DIR}/fixtures
    SHUFFLE=${memops_shuffle_ELF})
