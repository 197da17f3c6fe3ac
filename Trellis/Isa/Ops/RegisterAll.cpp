/*
 * Registers the opcode class lists of the families named here with the instruction factory, and
 * starts the instruction set. InitializeInstructionSet calls Instruction::InitializeISA first and
 * then RegisterAllOpcodeClasses. That function does not register directly: it passes
 * RegisterFamilies to InstructionFactory::RegisterAll as a callback. RegisterFamilies then hands
 * one family's list per call to InstructionFactory::Register.
 */
#include "Trellis/Isa/Ops/RegisterAll.h"

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Isa/Ops/ByteCompareOps.h"
#include "Trellis/Isa/Ops/ByteManipulationOps.h"
#include "Trellis/Isa/Ops/ControlOps.h"
#include "Trellis/Isa/Ops/DebugOps.h"
#include "Trellis/Isa/Ops/FloatConversionOps.h"
#include "Trellis/Isa/Ops/FloatOps.h"
#include "Trellis/Isa/Ops/IntegerArithmeticOps.h"
#include "Trellis/Isa/Ops/LogicalOps.h"
#include "Trellis/Isa/Ops/NativeIntegerOps.h"
#include "Trellis/Isa/Ops/NativeMemoryOps.h"
#include "Trellis/Isa/Ops/SteeringOps.h"
#include "Trellis/Isa/Ops/TokenMemoryOps.h"
#include "Trellis/Isa/Ops/UnorderedMemoryOps.h"
#include "Trellis/Isa/Ops/WaveAdvanceOps.h"
#include "Trellis/Isa/Ops/WaveOrderedMemoryOps.h"

namespace {
// One line per family; a family that is not here yet leaves its opcodes
// without a class, and a program that uses one ends with "not implemented".
void RegisterFamilies() {
  // Each family function returns its list by const reference; FloatOpClasses, for one, returns a
  // function-local static built on first use. The calls run in the order written.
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
  // Instruction::InitializeISA runs and returns before any opcode family reaches the factory.
  Instruction::InitializeISA();
  RegisterAllOpcodeClasses();
}
