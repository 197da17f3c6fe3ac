# Freestanding Alpha programs, cross-compiled for the Alpha engine's tests.
#
# trellis_alpha_program(NAME name SOURCES src... [CFLAGS flag...] [LIBS lib...] [NO_ECOFF])
#   Builds ${CMAKE_CURRENT_BINARY_DIR}/<name> (a static 64-bit ELF executable)
#   from the sources (relative to the calling folder) together with the
#   runtime in tests/alpha/lib (start.S, tlib.c, setjmp.S; include "tlib.h"), linked
#   with LIBS (such as -lm, the cross compiler's libm) before libgcc and libc, and its
#   ECOFF form <name>.ecoff.  The custom target is <name>; its properties
#   ALPHA_ELF and ALPHA_ECOFF hold the two paths, and the variables
#   <name>_ELF and <name>_ECOFF are set in the caller's scope.
#
# Configuration fails when the cross tools or qemu-alpha are missing: the
# tests that need them must never be skipped silently.
# Safe to include from several folders: every folder gets the variables.

find_program(ALPHA_GCC alpha-linux-gnu-gcc)
find_program(ALPHA_OBJCOPY alpha-linux-gnu-objcopy)
find_program(ALPHA_OBJDUMP alpha-linux-gnu-objdump)
find_program(QEMU_ALPHA qemu-alpha)
set(_alpha_missing)
foreach(tool ALPHA_GCC ALPHA_OBJCOPY ALPHA_OBJDUMP QEMU_ALPHA)
  if(NOT ${tool})
    list(APPEND _alpha_missing ${tool})
  endif()
endforeach()
if(_alpha_missing)
  message(FATAL_ERROR
    "Alpha test tools not found (${_alpha_missing}): the Alpha tests need "
    "alpha-linux-gnu-gcc, alpha-linux-gnu-objcopy, alpha-linux-gnu-objdump and qemu-alpha. "
    "Install the Debian packages gcc-alpha-linux-gnu, binutils-alpha-linux-gnu and "
    "qemu-user (scripts/test.sh does this), then configure again.")
endif()

set(TRELLIS_ALPHA_RUNTIME_DIR ${CMAKE_SOURCE_DIR}/tests/alpha/lib)
set(TRELLIS_ALPHA_RUNTIME
  ${TRELLIS_ALPHA_RUNTIME_DIR}/start.S
  ${TRELLIS_ALPHA_RUNTIME_DIR}/tlib.c
  ${TRELLIS_ALPHA_RUNTIME_DIR}/setjmp.S)
# -mcpu is left at the compiler's default: ev6 would bring sqrt instructions,
# and the default byte handling (ldq_u/ext/ins/msk) is what we want to test.
set(TRELLIS_ALPHA_CFLAGS -O2 -static -nostdlib -ffreestanding -fno-builtin
  -Wall -Wextra)

function(trellis_alpha_program)
  cmake_parse_arguments(ARG "NO_ECOFF" "NAME" "SOURCES;CFLAGS;LIBS" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "trellis_alpha_program: NAME and SOURCES are required")
  endif()
  set(srcs)
  foreach(s ${ARG_SOURCES})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND srcs ${abs})
  endforeach()
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME})
  set(ecoff ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.ecoff)
  add_custom_command(OUTPUT ${elf}
    COMMAND ${ALPHA_GCC} ${TRELLIS_ALPHA_CFLAGS} ${ARG_CFLAGS}
            -I${TRELLIS_ALPHA_RUNTIME_DIR} -o ${elf}
            ${TRELLIS_ALPHA_RUNTIME} ${srcs} ${ARG_LIBS} -lgcc -lc
    DEPENDS ${TRELLIS_ALPHA_RUNTIME} ${TRELLIS_ALPHA_RUNTIME_DIR}/tlib.h ${srcs}
            ${CMAKE_SOURCE_DIR}/cmake/Alpha.cmake
    COMMENT "Cross-compiling Alpha program ${ARG_NAME}"
    VERBATIM)
  set(outputs ${elf})
  if(NOT ARG_NO_ECOFF)
    add_custom_command(OUTPUT ${ecoff}
      COMMAND ${ALPHA_OBJCOPY} -O ecoff-littlealpha ${elf} ${ecoff}
      DEPENDS ${elf}
      COMMENT "Converting Alpha program ${ARG_NAME} to ECOFF"
      VERBATIM)
    list(APPEND outputs ${ecoff})
  endif()
  add_custom_target(${ARG_NAME} ALL DEPENDS ${outputs})
  if(ARG_NO_ECOFF)
    set(ecoff "")
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES ALPHA_ELF ${elf} ALPHA_ECOFF "${ecoff}")
  set(${ARG_NAME}_ELF ${elf} PARENT_SCOPE)
  set(${ARG_NAME}_ECOFF ${ecoff} PARENT_SCOPE)
endfunction()
