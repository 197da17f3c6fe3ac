# trellis_fx_fixture(NAME SRC [ELF file] [DEPENDS target-or-file...])
#   Assembles the Fluxion text SRC (relative to the calling folder) at build
#   time into ${CMAKE_BINARY_DIR}/fixtures/NAME.fx, with the Alpha executable
#   ELF for pc symbols. Adds the target fx_NAME (part of the default build);
#   a test that needs the file can add_dependencies(its-test fx_NAME).
function(trellis_fx_fixture name src)
  cmake_parse_arguments(ARG "" "ELF" "DEPENDS" ${ARGN})
  get_filename_component(src_abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_BINARY_DIR}/fixtures/${name}.fx)
  set(elf_args)
  if(ARG_ELF)
    set(elf_args -e ${ARG_ELF})
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fixtures
    COMMAND fxas ${elf_args} -o ${out} ${src_abs}
    DEPENDS fxas ${src_abs} ${ARG_ELF} ${ARG_DEPENDS}
    COMMENT "Assembling Fluxion fixture ${name}"
    VERBATIM)
  add_custom_target(fx_${name} ALL DEPENDS ${out})
endfunction()
