#pragma once
// One decoded Alpha instruction word: every field of every format, the row's
// operation number, format and class, and the effective address of a load or
// store once it has executed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "Engines/SimulatedAlpha/AlphaOp.h"
#include "Util/Printable.h"

namespace Quill {

class AlphaProcessor;

class AlphaInstruction : public Printable {
 public:
  uint32_t RawInstruction = 0;
  uint64_t ProgramCounter = 0;
  uint64_t NextProgramCounter = 0;
  AlphaInstructionFormat theFormat = UnknownFormat;
  AlphaOpCode theOpCode = NoCode;
  int Type = 0;
  int Ra = 0;
  int Rb = 0;
  int Rc = 0;
  int64_t MemoryDisplacement = 0;
  uint32_t Function = 0;
  uint32_t OpFunction = 0;
  int64_t BranchDisplacement = 0;
  bool LiteralOrNot = false;
  uint64_t Literal = 0;
  uint32_t PALCode = 0;
  uint64_t MemoryAddress = 0;
  int ReadOrWrite = 0;
  bool isLoad = false;
  bool isStore = false;
  bool isConditionalBranch = false;
  bool isUnconditionalBranch = false;

  AlphaInstruction() = default;
  ~AlphaInstruction() override = default;

  // Every field back to zero (the record is reused from word to word).
  void Clear();

  // Fills the record from the word; false (with a warning unless IsSpeculative)
  // when the word names no operation.
  bool Decode(uint32_t RawInstruction, bool IsSpeculative);

  // The disassembly line, showing no values, the processor's present register
  // values, or the given values of the three registers.
  const char* ToString(std::string& s);
  const char* ToString(std::string& s, AlphaProcessor* Proc);
  const char* ToString(std::string& s, uint64_t RaValue, uint64_t RbValue, uint64_t RcValue);
  using Printable::ToString;

  bool DumpInstruction(FILE* Device, AlphaProcessor* Proc);
};

}  // namespace Quill
