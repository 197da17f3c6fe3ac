# Runs one Alpha test program and checks its standard output and exit status.
#
#   cmake -DCOMMAND=<runner|args|...> -DWORKDIR=<dir> -DOUTPUT=<file>
#         [-DEXPECTED=<file>] [-DEXPECTED_STATUS=<n> | -DEXPECTED_STATUS_FILE=<file>]
#         [-DEXPECTED_STDERR=<file>] -P RunAlpha.cmake
#
# COMMAND is the command line with "|" between its words (the program path
# among them).  The program runs in WORKDIR (created empty first, so files
# it makes cannot meet another test's), with standard input from /dev/null.
# Its standard output goes to OUTPUT, its exit status to OUTPUT.status and
# its standard error to OUTPUT.stderr.  The run passes when the output is
# byte for byte EXPECTED (when given) and the status is the one expected;
# with EXPECTED_STDERR, the standard error must also be byte for byte that
# file (a simulator in regression mode prints its verdict there, nothing else).
cmake_minimum_required(VERSION 3.20)

foreach(v COMMAND WORKDIR OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "RunAlpha.cmake: ${v} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" command "${COMMAND}")

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
execute_process(COMMAND ${command}
  WORKING_DIRECTORY ${WORKDIR}
  INPUT_FILE /dev/null
  OUTPUT_FILE ${OUTPUT}
  ERROR_FILE ${OUTPUT}.stderr
  RESULT_VARIABLE status
  TIMEOUT 120)
file(WRITE ${OUTPUT}.status "${status}\n")

set(failures)
if(DEFINED EXPECTED_STATUS_FILE)
  if(NOT EXISTS ${EXPECTED_STATUS_FILE})
    message(FATAL_ERROR "no reference exit status ${EXPECTED_STATUS_FILE} (did the qemu run fail?)")
  endif()
  file(STRINGS ${EXPECTED_STATUS_FILE} EXPECTED_STATUS LIMIT_COUNT 1)
endif()
if(DEFINED EXPECTED_STATUS AND NOT "${status}" STREQUAL "${EXPECTED_STATUS}")
  list(APPEND failures "exit status '${status}', expected '${EXPECTED_STATUS}'")
endif()

if(DEFINED EXPECTED)
  if(NOT EXISTS ${EXPECTED})
    message(FATAL_ERROR "no reference output ${EXPECTED}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED}
    RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(differs)
    list(APPEND failures "standard output differs from ${EXPECTED}")
    find_program(DIFF diff)
    if(DIFF)
      execute_process(COMMAND ${DIFF} -u ${EXPECTED} ${OUTPUT}
        OUTPUT_VARIABLE delta ERROR_QUIET)
      string(LENGTH "${delta}" n)
      if(n GREATER 6000)
        string(SUBSTRING "${delta}" 0 6000 delta)
        set(delta "${delta}\n... (cut)")
      endif()
      message("${delta}")
    endif()
  endif()
endif()

if(DEFINED EXPECTED_STDERR)
  if(NOT EXISTS ${EXPECTED_STDERR})
    message(FATAL_ERROR "no reference standard error ${EXPECTED_STDERR}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}.stderr ${EXPECTED_STDERR}
    RESULT_VARIABLE err_differs OUTPUT_QUIET ERROR_QUIET)
  if(err_differs)
    file(READ ${EXPECTED_STDERR} wanted)
    list(APPEND failures "standard error differs from ${EXPECTED_STDERR} ('${wanted}')")
  endif()
endif()

if(failures)
  file(READ ${OUTPUT}.stderr err LIMIT 3000)
  message("standard error of the run:\n${err}")
  list(JOIN failures "; " text)
  message(FATAL_ERROR "${COMMAND}: ${text}")
endif()
