# Checks that the mvi program's ev67 build uses the motion-video instructions
# and its default build none of them.
#
#   cmake -DOBJDUMP=<alpha objdump> -DWITH=<ev67 ELF> -DWITHOUT=<default ELF>
#         -P MviInstructions.cmake
#
# In WITH, each loop function must hold its instruction (gcc vectorized the
# loop) and main every one of the thirteen (the builtins); WITHOUT must hold
# none, so that its run computes the same results without them.
cmake_minimum_required(VERSION 3.20)

foreach(v OBJDUMP WITH WITHOUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "MviInstructions.cmake: ${v} is not set")
  endif()
endforeach()

# The instructions of each function of FILE, as the list <function>:<mnemonic>.
function(instructions_of file out)
  execute_process(COMMAND ${OBJDUMP} -d ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${file} failed (${rc})")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(function "")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <([A-Za-z0-9_.]+)>:$")
      set(function ${CMAKE_MATCH_1})
    elseif(line MATCHES "\t(minub8|minsb8|minuw4|minsw4|maxub8|maxsb8|maxuw4|maxsw4|perr|pklb|pkwb|unpkbl|unpkbw)\t")
      list(APPEND found "${function}:${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

instructions_of(${WITH} with)
instructions_of(${WITHOUT} without)
set(missing "")
foreach(pair umin8:minub8 umax8:maxub8 smin8:minsb8 smax8:maxsb8 umin16:minuw4 umax16:maxuw4 smin16:minsw4
        smax16:maxsw4 minChar:minub8 main:minub8 main:minsb8 main:minuw4 main:minsw4 main:maxub8 main:maxsb8
        main:maxuw4 main:maxsw4 main:perr main:pklb main:pkwb main:unpkbl main:unpkbw)
  if(NOT pair IN_LIST with)
    list(APPEND missing ${pair})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${WITH} lacks ${missing} (found: ${with})")
endif()
if(without)
  message(FATAL_ERROR "${WITHOUT} holds motion-video instructions: ${without}")
endif()
