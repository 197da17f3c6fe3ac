# Endings under signals: a handled asynchronous signal at any moment of a run
# (the set-up of a large machine, the cycles, the final STATISTICS block, a
# host call that waits, Alpha code that calls without a system call) ends it
# in order with one verdict; a second one ends it at once, also on a full
# standard error; signals sent while the verdict prints, or after it, add
# nothing to it; a signal that the run was started with ignored (nohup,
# trap '') leaves it running.
include(${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)

# Sends a signal at random moments of many runs and judges every ending.
# Its runs start with their signals at their default, whatever it was
# started with (tests/Support/DefaultSignals.cpp says why).
add_executable(signal_trials signal_trials.cpp ${CMAKE_SOURCE_DIR}/tests/Support/DefaultSignals.cpp)
target_link_libraries(signal_trials PRIVATE trellis_test_support)

# A program that waits reading its standard input.
trellis_alpha_program(NAME signals_read_stdin SOURCES signals/read_stdin.c NO_ECOFF)
# A program that calls a small function for hours, with no system call.
trellis_alpha_program(NAME signals_calls SOURCES signals/calls.c NO_ECOFF)

# gdb delivers the signal before a read, during the verdict and after it;
# the tests fail without it.
find_program(GDB gdb)
if(NOT GDB)
  set(GDB "gdb-not-found")
endif()

trellis_system_tests(signals CASES at_statistics fault_sent_at_statistics during_setup blocked_read during_calls started_ignored
  signal_before_read fifo_open under_timeout bursts stopped_terminal full_stderr sent_during_verdict after_verdict TIMEOUT 180
  ENVIRONMENT
    TRIALS=$<TARGET_FILE:signal_trials>
    GLIDER=$<TARGET_FILE:glider>
    OSPREY=$<TARGET_FILE:osprey>
    LOOP=${CMAKE_BINARY_DIR}/fixtures/memory_loop.fx
    EMPTY_FX=${CMAKE_BINARY_DIR}/fixtures/entry_empty.fx
    READ_STDIN=${signals_read_stdin_ELF}
    CALLS=${signals_calls_ELF}
    GDB=${GDB})
