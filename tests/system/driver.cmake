# System tests of the simulator driver: glider (and, for a longjmp, osprey)
# runs real programs, and its
# output, error output and exit status are compared with what is expected
# (qemu-alpha is the oracle for the simulated program's own output).
include(${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)
trellis_fx_fixture(driver_sys_empty driver/empty.fxs)
trellis_fx_fixture(driver_sys_unreleased driver/unreleased.fxs)
trellis_fx_fixture(driver_sys_bad_consumer_port driver/bad_consumer_port.fxs)
trellis_fx_fixture(driver_sys_bad_producer_port driver/bad_producer_port.fxs)
get_target_property(_driver_calls_elf driver_calls ALPHA_ELF)
get_target_property(_driver_longjmp_elf alpha_longjmp ALPHA_ELF)
set(_driver_cases
  alpha_program cycle_count status_lines application_file malformed_application_file
  failed_loads failed_load_line bad_ports private_call native_entry dataflow_calls forbid_fluxion_mode stub_call unreleased_load longjmp)
trellis_system_tests(driver CASES ${_driver_cases}
  ENVIRONMENT
    GLIDER=$<TARGET_FILE:glider>
    OSPREY=$<TARGET_FILE:osprey>
    FIXTURES=${CMAKE_BINARY_DIR}/fixtures
    CALLS=${_driver_calls_elf}
    LONGJMP=${_driver_longjmp_elf})
# The dataflow programs of the unit tests (tests/Driver/fixtures) serve here too.
