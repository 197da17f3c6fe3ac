# glider's token-ordered loads and stores end to end: native-entry programs
# (tests/fixtures/token_*.fxs) whose memory operations are ordered by their
# tokens alone, an Alpha program one of whose functions is such dataflow
# code (checked against qemu-alpha), and osprey refusing such a program.
include(${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/Fluxion.cmake)

trellis_alpha_program(NAME token_calls SOURCES token_calls.c NO_ECOFF)
trellis_fx_fixture(token_calls ${CMAKE_SOURCE_DIR}/tests/fixtures/token_calls.fxs
  ELF ${token_calls_ELF} DEPENDS token_calls)

foreach(_fx chain chain_reordered load_first widths)
  trellis_fx_fixture(token_${_fx} ${CMAKE_SOURCE_DIR}/tests/fixtures/token_${_fx}.fxs)
endforeach()

set(_token_cases chain chain_reordered load_first widths slow_store_buffer statistics alpha_calls
  osprey_refuses)
trellis_system_tests(token CASES ${_token_cases}
  ENVIRONMENT
    GLIDER=$<TARGET_FILE:glider>
    OSPREY=$<TARGET_FILE:osprey>
    QEMU_ALPHA=${QEMU_ALPHA}
    FIXTURES=${CMAKE_BINARY_DIR}/fixtures
    TOKEN_CALLS=${token_calls_ELF})
