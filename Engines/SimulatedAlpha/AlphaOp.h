#pragma once
// One row of the Alpha decoding tables, and the enumerations its columns use.
#include <cstdint>

#include "Engines/SimulatedAlpha/AlphaOpCode.h"

namespace Quill {

class AlphaProcessor;
class AlphaInstruction;

enum AlphaInstructionFormat {
  UnknownFormat = 0,
  MemoryInstruction = 1,
  FloatingPointMemoryInstruction = 2,
  MemoryWithFunctionInstruction = 3,
  BranchInstruction = 4,
  FloatingPointBranchInstruction = 5,
  OperateInstruction = 6,
  FloatingPointInstruction = 7,
  PALInstruction = 8
};

// Operand codes of the Outputs and Inputs columns.
enum AlphaRegisterDecodeNames {
  None = -1,
  Ra = 1,
  Rb = 2,
  Rbl = 3,  // Rb or the literal
  Rc = 4,
  Fa = 5,
  Fb = 6,
  Fc = 7,
  LockFlag = 8,
  Fpcr = 9
};

// Operation classes of the Type column.
enum AlphaOperationClass {
  SubTableLinkClass = 0,
  IntegerOperateClass = 1,
  FloatingPointOperateClass = 2,
  LoadClass = 3,
  StoreClass = 4,
  ConditionalBranchClass = 5,
  UnconditionalBranchClass = 6,
  PALAndMiscellaneousClass = 7
};

typedef uint32_t (*DecodeFunction)(uint32_t word);
typedef void (*AlphaImplementorFunction)(AlphaProcessor* Proc, uint32_t RawInstruction, AlphaInstruction* ai);
struct FluxionOperationState;
typedef void (*FluxionImplementorFunction)(FluxionOperationState* state, uint32_t RawInstruction,
                                           AlphaInstruction* ai);

struct _AlphaOp {
  const char* Name;  // null ends a table
  AlphaOpCode OpCode;
  uint32_t BitCode;
  AlphaInstructionFormat Format;
  uint32_t Type;
  int Outputs[3];
  int Inputs[4];
  _AlphaOp* TableLink;
  DecodeFunction DecodeLink;
  AlphaImplementorFunction AlphaImplementationFunction;
  FluxionImplementorFunction FluxionImplementationFunction;
};
typedef _AlphaOp AlphaOp;

}  // namespace Quill
