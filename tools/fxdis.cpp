// fxdis: prints a Fluxion binary in the text form of tools/FXAS.md.
#include <cstdio>

#include "Trellis/Isa/EncodedProgramRelease.h"
#include "Trellis/Isa/FluxionReadFailure.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "tools/FxText/FxDisassembler.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: fxdis IN.fx\n");
    return 1;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  SetFluxionReadFailureHandler(FluxionFailToStderr);
  EncodedProgram program;
  readEncodedProgramType(f, &program, argv[1]);
  std::fclose(f);
  int status = 0;
  try {
    std::fputs(FxDisassembler::Disassemble(FxProgram::FromEncoded(program)).c_str(), stdout);
  } catch (const FxError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  freeEncodedProgram(&program);
  if (status != 0) return status;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
