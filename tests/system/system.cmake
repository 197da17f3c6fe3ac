# trellis_system_tests(NAME CASES case... [TIMEOUT seconds] ENVIRONMENT VAR=value...)
# One ctest test NAME_<case> per case, running `bash NAME_tests.sh <case>` of
# this folder with the given environment, as trellis_script_test runs it
# (TIMEOUT defaults to 60 seconds, four times as long under the sanitizers).
include_guard(GLOBAL)

function(trellis_system_tests NAME)
  cmake_parse_arguments(PARSE_ARGV 1 ST "" "TIMEOUT" "CASES;ENVIRONMENT")
  foreach(_case ${ST_CASES})
    trellis_script_test(${NAME}_${_case} SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${NAME}_tests.sh ARGS ${_case}
      TIMEOUT ${ST_TIMEOUT} ENVIRONMENT ${ST_ENVIRONMENT})
  endforeach()
endfunction()
