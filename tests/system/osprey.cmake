# osprey end to end: the programs glider runs give the same output under
# osprey, for every built coherence mode and placement strategy; the choice
# of mode and strategy, the visualisation trace, the live-lock watch, the
# message statistics, the SETTINGS and STATISTICS shapes.
# Uses the programs and fixtures of glider.cmake and memops.cmake.
include(${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/system.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/Fluxion.cmake)

# Calls that nest: a dataflow function calls an Alpha routine through a stub,
# which calls another dataflow function.
trellis_alpha_program(NAME osprey_nested SOURCES osprey/nested.c NO_ECOFF)
trellis_fx_fixture(osprey_nested osprey/nested.fxs ELF ${osprey_nested_ELF} DEPENDS osprey_nested)
# Sixteen threads of stores and loads: more instances than a small machine holds.
trellis_fx_fixture(osprey_threads osprey/threads.fxs)
# A store buffer's message that waits for a full port in directory mode, and a
# thread creation handled after its wave finished.
trellis_fx_fixture(osprey_early_end_probabilistic osprey/early_end_probabilistic.fxs)
trellis_fx_fixture(osprey_late_thread_create osprey/late_thread_create.fxs)
# Accesses that the store buffer's open-request bound holds back, released
# two at a time from outside the store buffer's cycle; and a slow machine
# whose L1 port stays taken for more than 100000 cycles.
trellis_fx_fixture(osprey_open1_tok osprey/open1_tok.fxs)
trellis_fx_fixture(osprey_magicl1_open1_ovl osprey/magicl1_open1_ovl.fxs)
trellis_fx_fixture(osprey_dot osprey/dot.fxs ELF ${glider_dots_ELF} DEPENDS glider_dots)
trellis_fx_fixture(osprey_nosharing_watchdog osprey/nosharing_watchdog.fxs)

# Reads a trace back through VisTool, one line per event.
add_executable(osprey_vis_dump osprey_vis_dump.cpp)
target_include_directories(osprey_vis_dump PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(osprey_vis_dump PRIVATE trellis_core trellis_util trellis_dataflow trellis_core trellis_util)

# The built coherence modes and placement strategies: one case per pair.
set(_osprey_modes none trivial sharing)
set(_osprey_placements trivial simple exp4 exp5 exp6)
set(_osprey_cases)
foreach(_m ${_osprey_modes})
  foreach(_p ${_osprey_placements})
    list(APPEND _osprey_cases programs_${_m}_${_p})
  endforeach()
endforeach()
# The simple protocol in both its modes, under a static and a dynamic placement.
foreach(_m simple aggressive)
  foreach(_p trivial exp4)
    list(APPEND _osprey_cases programs_${_m}_${_p})
  endforeach()
endforeach()
# The bound on open coherence requests at 1 and 2, per coherence mode and
# directory protocol.
foreach(_m none trivial simple aggressive sharing directory_NoSharing directory_Probabilistic directory_MagicL1)
  list(APPEND _osprey_cases open_bound_${_m})
endforeach()
list(APPEND _osprey_cases
  open_bound_reproducers slow_port_watchdog two_applications nested_calls sink_lines evicted_destinations queued_message late_thread_create directory_NoSharing directory_Probabilistic directory_MagicL1 directory_refusals refused_values machine_bounds_refused machine_bounds_fit machine_bounds_fit_grid edge_values illegal_choices vis_zero vis_trace live_lock rerun_round_trips message_stats
  settings_and_statistics program_output_only regression_mode run_example profile)
trellis_system_tests(osprey CASES ${_osprey_cases} TIMEOUT 300
  ENVIRONMENT
    OSPREY=$<TARGET_FILE:osprey>
    GLIDER=$<TARGET_FILE:glider>
    VIS_DUMP=$<TARGET_FILE:osprey_vis_dump>
    QEMU_ALPHA=${QEMU_ALPHA}
    FIXTURES=${CMAKE_BINARY_DIR}/fixtures
    KERNEL=${glider_kernel_ELF}
    CALLS=${glider_calls_ELF}
    NESTED=${osprey_nested_ELF}
    SHUFFLE=${memops_shuffle_ELF}
    HELLO=${entry_hello_ELF}
    DOTS=${glider_dots_ELF}
    BUILD_DIR=${CMAKE_BINARY_DIR}
    EXAMPLES=${CMAKE_SOURCE_DIR}/examples)
