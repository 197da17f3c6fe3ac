// The definitions of RegisterAll.h. Start-up of the instruction set.
#include "Trellis/Ops/RegisterAll.h"

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Ops/ByteCompareOps.h"
#include "Trellis/Ops/ByteManipulationOps.h"
#include "Trellis/Ops/ControlOps.h"
#include "Trellis/Ops/DebugOps.h"
#include "Trellis/Ops/FloatConversionOps.h"
#include "Trellis/Ops/FloatOps.h"
#include "Trellis/Ops/IntegerArithmeticOps.h"
#include "Trellis/Ops/LogicalOps.h"
#include "Trellis/Ops/NativeIntegerOps.h"
#include "Trellis/Ops/NativeMemoryOps.h"
#include "Trellis/Ops/SteeringOps.h"
#include "Trellis/Ops/TokenMemoryOps.h"
#include "Trellis/Ops/UnorderedMemoryOps.h"
#include "Trellis/Ops/WaveAdvanceOps.h"
#include "Trellis/Ops/WaveOrderedMemoryOps.h"

namespace {
// One line per family; a family that is not here yet leaves its opcodes
// without a class, and a program that uses one ends with "not implemented".
void RegisterFamilies() {
  InstructionFactory::Register(IntegerArithmeticOpClasses());
  InstructionFactory::Register(LogicalOpClasses());
  InstructionFactory::Register(ByteCompareOpClasses());
  InstructionFactory::Register(ByteManipulationOpClasses());
  InstructionFactory::Register(FloatOpClasses());
  InstructionFactory::Register(FloatConversionOpClasses());
  InstructionFactory::Register(NativeIntegerOpClasses());
  InstructionFactory::Register(WaveOrderedMemoryOpClasses());
  InstructionFactory::Register(UnorderedMemoryOpClasses());
  InstructionFactory::Register(TokenMemoryOpClasses());
  InstructionFactory::Register(NativeMemoryOpClasses());
  InstructionFactory::Register(WaveAdvanceOpClasses());
  InstructionFactory::Register(ControlOpClasses());
  InstructionFactory::Register(SteeringOpClasses());
  InstructionFactory::Register(DebugOpClasses());
}
}  // namespace

void RegisterAllOpcodeClasses() { InstructionFactory::RegisterAll(&RegisterFamilies); }

void InitializeInstructionSet() {
  Instruction::InitializeISA();
  RegisterAllOpcodeClasses();
}
