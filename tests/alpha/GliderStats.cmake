# Runs an Alpha program through glider with a Fluxion binary without
# functions, not in regression mode, and checks the statistics of the run.
#
#   cmake -DGLIDER=<glider> -DEMPTY_FX=<file.fx> -DALPHARUN=<alpharun>
#         -DPROGRAM=<alpha executable> -DEXPECTED=<file> -DWORKDIR=<dir>
#         -P GliderStats.cmake
#
# The program must make the private call 115 near its start: from that call
# on the Alpha engine counts the instructions it executes. The run passes when
#   - glider ends with status 0 and the verdict "Regression PASSED" as the
#     last line of its standard error, and the program's standard output is
#     byte for byte EXPECTED;
#   - the final "sim/alphaModeInstructionsExecuted" is the program's whole
#     instruction count under alpharun less the few instructions of start-up
#     before the call (at most START_UP_LIMIT, and at least 1: the call itself
#     is counted);
#   - no dataflow instruction ran: "sim/totalInstructionsExecuted",
#     "sim/totalAlphaInstructionsExecuted" and every "sim/instCount/<class>"
#     count are 0.
cmake_minimum_required(VERSION 3.20)

foreach(v GLIDER EMPTY_FX ALPHARUN PROGRAM EXPECTED WORKDIR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "GliderStats.cmake: ${v} is not set")
  endif()
endforeach()
if(NOT DEFINED START_UP_LIMIT)
  set(START_UP_LIMIT 100)
endif()

set(failures)
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR}/alpharun ${WORKDIR}/glider)

# The whole instruction count, from the engine's own harness.
execute_process(COMMAND ${ALPHARUN} -q -s ${PROGRAM}
  WORKING_DIRECTORY ${WORKDIR}/alpharun
  INPUT_FILE /dev/null
  OUTPUT_QUIET
  ERROR_VARIABLE harness_err
  RESULT_VARIABLE harness_status
  TIMEOUT 60)
if(NOT harness_status STREQUAL "0"
   OR NOT harness_err MATCHES "alpharun: ([0-9]+) instructions in ")
  message(FATAL_ERROR "alpharun -s ${PROGRAM} failed (status '${harness_status}'): ${harness_err}")
endif()
set(total ${CMAKE_MATCH_1})

set(out ${WORKDIR}/glider.out)
set(err ${WORKDIR}/glider.err)
execute_process(COMMAND ${GLIDER} -- ${EMPTY_FX} ${PROGRAM}
  WORKING_DIRECTORY ${WORKDIR}/glider
  INPUT_FILE /dev/null
  OUTPUT_FILE ${out}
  ERROR_FILE ${err}
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status STREQUAL "0")
  list(APPEND failures "glider's exit status '${status}', expected 0")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${out} ${EXPECTED}
  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
if(differs)
  list(APPEND failures "standard output differs from ${EXPECTED}")
endif()

file(READ ${err} text)
if(NOT text MATCHES "\nRegression PASSED\n?$")
  list(APPEND failures "the last line of standard error is not \"Regression PASSED\"")
endif()
# The statistics at the end of the run: the block after the last "STATISTICS:".
string(FIND "${text}" "STATISTICS:\n" at REVERSE)
if(at EQUAL -1)
  list(APPEND failures "no STATISTICS block on standard error")
  set(final "")
else()
  string(SUBSTRING "${text}" ${at} -1 final)
endif()

function(read_stat name result)
  if("${final}" MATCHES "\nsim/${name} = ([0-9]+)\n")
    set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

read_stat(alphaModeInstructionsExecuted counted)
if(counted STREQUAL "")
  list(APPEND failures "no sim/alphaModeInstructionsExecuted in the final statistics")
else()
  math(EXPR start_up "${total} - ${counted}")
  if(counted LESS 1 OR start_up LESS 0 OR start_up GREATER START_UP_LIMIT)
    list(APPEND failures
      "sim/alphaModeInstructionsExecuted = ${counted}, expected between ${total} - ${START_UP_LIMIT} and ${total} (the count of alpharun)")
  endif()
endif()
foreach(name totalInstructionsExecuted totalAlphaInstructionsExecuted)
  read_stat(${name} value)
  if(NOT value STREQUAL "0")
    list(APPEND failures "sim/${name} = '${value}', expected 0 (no dataflow instruction)")
  endif()
endforeach()
# One line per instruction class, besides its derived _ratio and _pc lines.
string(REGEX MATCHALL "\nsim/instCount/[A-Za-z_]+ = [^\n]*" class_lines "${final}")
set(class_counts 0)
foreach(line ${class_lines})
  string(STRIP "${line}" line)
  if(line MATCHES "_(ratio|pc) = ")
    continue()
  endif()
  math(EXPR class_counts "${class_counts} + 1")
  if(NOT line MATCHES " = 0$")
    list(APPEND failures "${line}, expected 0 (no dataflow instruction)")
  endif()
endforeach()
if(class_counts EQUAL 0)
  list(APPEND failures "no sim/instCount/<class> counts in the final statistics")
endif()

if(failures)
  string(SUBSTRING "${final}" 0 3000 shown)
  message("final statistics of the run (cut):\n${shown}")
  list(JOIN failures "; " joined)
  message(FATAL_ERROR "glider -- ${EMPTY_FX} ${PROGRAM}: ${joined}")
endif()
message("glider counted ${counted} Alpha instructions; alpharun ${total}")
