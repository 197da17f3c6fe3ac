#pragma once
// The Fluxion assembler: the text form of tools/FXAS.md to a program.
#include <string>

#include "tools/FxText/FxProgram.h"

class FxAssembler {
 public:
  // Assembles `text`; `file` names it in messages (file:line) and is the
  // folder that a relative `elf` directive starts from. `elfPath`, when not
  // empty, is the Alpha executable whose symbols pc expressions use, in place
  // of the text's own `elf` directive. Throws FxError on the first problem.
  static FxProgram Assemble(const std::string& text, const std::string& file, const std::string& elfPath = "");

  // Assembles the file at `path`.
  static FxProgram AssembleFile(const std::string& path, const std::string& elfPath = "");

  // The number of explicit input (which 0) or output (which 2) ports that a
  // record of opcode op carries by default, or -1 for a number that is no
  // opcode.
  static int DefaultPorts(uint32_t op, bool glider, int which);

  // True when the program's port counts follow glider's classes (it uses a
  // token-ordered opcode).
  static bool UsesGlider(const FxProgram& p);
};
