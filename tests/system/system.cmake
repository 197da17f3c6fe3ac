# trellis_system_tests(NAME CASES case... [TIMEOUT seconds] ENVIRONMENT VAR=value...)
# One ctest test NAME_<case> per case, running `bash NAME_tests.sh <case>` of
# this folder with the given environment (TIMEOUT defaults to 60 seconds; the
# sanitizers' build, whose programs run several times slower, gets four times
# as long).
include_guard(GLOBAL)

function(trellis_system_tests NAME)
  cmake_parse_arguments(PARSE_ARGV 1 ST "" "TIMEOUT" "CASES;ENVIRONMENT")
  if(NOT ST_TIMEOUT)
    set(ST_TIMEOUT 60)
  endif()
  if(TRELLIS_SANITIZE)
    math(EXPR ST_TIMEOUT "${ST_TIMEOUT} * 4")
  endif()
  foreach(_case ${ST_CASES})
    add_test(NAME ${NAME}_${_case}
      COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${NAME}_tests.sh ${_case})
    set_tests_properties(${NAME}_${_case} PROPERTIES
      TIMEOUT ${ST_TIMEOUT}
      ENVIRONMENT "${ST_ENVIRONMENT}")
  endforeach()
endfunction()
