# How runs end that a user can act on, under glider and osprey: an Alpha
# program that traps (division by zero, __builtin_trap, an IEEE exception
# raised with its trap enabled) ends as under
# qemu-alpha, with the signal in the verdict; bad dataflow programs and files
# end with a CRASH line or a warning that names what is wrong; programs that
# once ended otherwise run as under qemu-alpha.
include(${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/Fluxion.cmake)

foreach(_prog divide trap)
  trellis_alpha_program(NAME endings_${_prog} SOURCES endings/${_prog}.c NO_ECOFF)
endforeach()
trellis_alpha_program(NAME endings_raise SOURCES endings/raise.c LIBS -lm NO_ECOFF)
trellis_alpha_program(NAME endings_bigmem SOURCES endings/bigmem.c NO_ECOFF)
# Programs that once ended otherwise under the simulators: a dup2 onto the
# standard descriptors, the calls on descriptors it never opened, sqrts and
# the thread's unique value.
foreach(_prog dup2 dupsrc sqrts_uniq)
  trellis_alpha_program(NAME endings_${_prog} SOURCES endings/${_prog}.c NO_ECOFF)
endforeach()
# A program that leaves the host's descriptor table full when it ends, its
# add2 a dataflow function.
trellis_alpha_program(NAME endings_manyopen SOURCES endings/manyopen.c NO_ECOFF)
trellis_fx_fixture(endings_manyopen endings/manyopen.fxs ELF ${endings_manyopen_ELF} DEPENDS endings_manyopen)
foreach(_fx unmade_thread unmirrored refused_ports)
  trellis_fx_fixture(endings_${_fx} endings/${_fx}.fxs)
endforeach()
# The indirect-send program with its offset moved past the end of the program.
set(_indirect ${CMAKE_SOURCE_DIR}/tests/fixtures/control_indirect.fxs)
file(READ ${_indirect} _text)
string(REPLACE "imm=2 report=1" "imm=34 report=1" _far "${_text}")
if(_far STREQUAL _text)
  message(FATAL_ERROR "endings.cmake: control_indirect.fxs no longer holds 'imm=2 report=1'")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/endings_indirect_far.fxs "${_far}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_indirect})
trellis_fx_fixture(endings_indirect_far ${CMAKE_CURRENT_BINARY_DIR}/endings_indirect_far.fxs)

trellis_system_tests(endings
  CASES trap_divide trap_builtin trap_raise no_trap dup2_onto_standard simulator_descriptors sqrts_and_uniq unmade_thread indirect_past_end missing_applications unmirrored not_alpha
        refused_ports image_out_of_memory descriptors_left_open
  TIMEOUT 120
  ENVIRONMENT
    GLIDER=$<TARGET_FILE:glider>
    OSPREY=$<TARGET_FILE:osprey>
    ALPHARUN=$<TARGET_FILE:alpharun>
    QEMU_ALPHA=${QEMU_ALPHA}
    OBJDUMP=${ALPHA_OBJDUMP}
    FIXTURES=${CMAKE_BINARY_DIR}/fixtures
    EMPTY_FX=${CMAKE_BINARY_DIR}/fixtures/entry_empty.fx
    DIVIDE=${endings_divide_ELF}
    TRAP=${endings_trap_ELF}
    RAISE=${endings_raise_ELF}
    BIGMEM=${endings_bigmem_ELF}
    DUP2=${endings_dup2_ELF}
    DUPSRC=${endings_dupsrc_ELF}
    SQRTS_UNIQ=${endings_sqrts_uniq_ELF}
    MANYOPEN=${endings_manyopen_ELF})
