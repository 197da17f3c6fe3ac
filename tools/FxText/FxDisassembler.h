#pragma once
// The Fluxion disassembler: a program in the text form of tools/FXAS.md, such
// that assembling the text gives the same binary back.
#include <string>

#include "tools/FxText/FxProgram.h"

class FxDisassembler {
 public:
  // The text of p. Lists are printed from the producer side, with consumer
  // lists derived, wherever that reproduces the program; a program whose
  // lists do not mirror each other is printed with "mirror off".
  static std::string Disassemble(const FxProgram& p);

  // The text in one form, without the check that it reproduces p.
  static std::string Print(const FxProgram& p, bool mirror, bool unchecked);
};
