# The control, steering, tag, wave, indirect-send and debug operations,
# through glider: Fluxion programs (tests/fixtures/control_*.fxs) that enter
# at a native dataflow function, and one Alpha program whose add2 is a
# dataflow function returning its results through indirect sends.
include(${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/Fluxion.cmake)

trellis_alpha_program(NAME control_call SOURCES control_call.c NO_ECOFF)
trellis_fx_fixture(control_call ${CMAKE_SOURCE_DIR}/tests/fixtures/control_call.fxs
  ELF ${control_call_ELF} DEPENDS control_call)
foreach(_fx steer sum_loop tc indirect call_pal debug)
  trellis_fx_fixture(control_${_fx} ${CMAKE_SOURCE_DIR}/tests/fixtures/control_${_fx}.fxs)
endforeach()

set(_control_cases steer sum_loop tc indirect program_output call_pal debug_channels)
trellis_system_tests(control CASES ${_control_cases}
  ENVIRONMENT
    GLIDER=$<TARGET_FILE:glider>
    QEMU_ALPHA=${QEMU_ALPHA}
    FIXTURES=${CMAKE_BINARY_DIR}/fixtures
    CONTROL_CALL=${control_call_ELF})
