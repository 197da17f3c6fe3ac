#pragma once
// A Fluxion program as the assembler and disassembler hold it: the fields of
// the binary's records with their lists as vectors. Encode() writes exactly
// the bytes the reader expects; FromEncoded() takes a program the reader read.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Trellis/Isa/InstructionFormat.h"

// One producer (instruction, output port) or consumer (instruction, input port) entry.
struct FxArcEnd {
  int32_t inst = 0;
  uint32_t port = 0;
  bool operator==(const FxArcEnd& o) const { return inst == o.inst && port == o.port; }
};
typedef std::vector<FxArcEnd> FxArcList;

struct FxFunctionEntry {
  int32_t firstInstruction = 0;
  uint64_t pc = 0;
  int32_t stubID = 0;
  uint64_t localInvocationPC = 0;
  int32_t isNativeEntry = 0;
  int32_t isMain = 0;
  std::string name;
};

struct FxInstructionEntry {
  uint32_t opcode = 0;
  int32_t id = 0;
  uint64_t pc = 0;
  uint64_t immediate = 0;
  int32_t extraInstructions = 0, regNum = 0, threadAdvanceAmount = 0, stubID = 0, isForLocalStub = 0,
          isZeroStore = 0, inAisZero = 0, inBisZero = 0, outAisZero = 0, reportValue = 0, isPinned = 0, pinRow = 0,
          pinColumn = 0, isForFunctionCall = 0, waveAdvanceAmount = 0, lineno = 0;
  int32_t linkPrev = 0, linkCur = 0, linkNext = 0;
  uint32_t orbitSize = 0;
  int32_t lastStoreSequenceNumber = 0;
  uint32_t latencyType = 0;
  std::vector<FxArcList> inputs;   // producers, one list per input port
  std::vector<FxArcList> outputs;  // consumers, one list per output port
};

struct FxSharedArc {
  std::string name;
  FxArcList consumers;
  FxArcList producers;
};

struct FxArcUse {
  FxArcList producers;
  FxArcList consumers;
};

struct FxExternLabel {
  std::string label;
  std::vector<int32_t> immediateUses;
  std::vector<FxArcUse> arcUses;
};

struct FxProgram {
  uint32_t version = 0;
  std::vector<int32_t> immRelocations;
  std::vector<FxSharedArc> sharedArcs;
  std::vector<FxExternLabel> externLabels;
  std::vector<FxFunctionEntry> functions;
  std::vector<FxInstructionEntry> instructions;

  // The binary form, big-endian, in the reader's order.
  std::string Encode() const;
  // The program that the reader decoded.
  static FxProgram FromEncoded(const EncodedProgram& p);
};

// A problem with a text or a file, located at file:line (line 0: none).
class FxError : public std::runtime_error {
 public:
  FxError(const std::string& file, int line, const std::string& what)
      : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + what : file + ": " + what) {}
};
