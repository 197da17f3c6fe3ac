# End-to-end tests of glider: real programs in which dataflow functions
# replace Alpha functions print what the all-Alpha program prints under
# qemu-alpha; the trace switches, regression mode and the profile file.
include(${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)
foreach(_prog kernel calls fkernel dots)
  trellis_alpha_program(NAME glider_${_prog} SOURCES glider/${_prog}.c NO_ECOFF)
  trellis_fx_fixture(glider_sys_${_prog} glider/${_prog}.fxs ELF ${glider_${_prog}_ELF} DEPENDS glider_${_prog})
endforeach()
set(_glider_cases
  example run_example kernel calls fkernel slow_store_buffer two_applications trace_sent trace_cycles
  supress_debug print_debug_cycles start_dumping_trace regression_mode profile sink_order)
trellis_system_tests(glider CASES ${_glider_cases} TIMEOUT 120
  ENVIRONMENT
    GLIDER=$<TARGET_FILE:glider>
    QEMU_ALPHA=${QEMU_ALPHA}
    BUILD_DIR=${CMAKE_BINARY_DIR}
    FIXTURES=${CMAKE_BINARY_DIR}/fixtures
    KERNEL=${glider_kernel_ELF}
    CALLS=${glider_calls_ELF}
    FKERNEL=${glider_fkernel_ELF}
    DOTS=${glider_dots_ELF}
    EXAMPLES=${CMAKE_SOURCE_DIR}/examples)
