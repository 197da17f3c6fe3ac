#pragma once
// Start-up of the instruction set: the opcode classes of every family handed
// to the instruction factory (Trellis/Dataflow/InstructionFactory.h), which
// sits below them in the dataflow core.

// Registers the opcode classes of every family, once; later calls do nothing
// until the factory is cleared.
void RegisterAllOpcodeClasses();

// Fills the opcode and class tables (Instruction::InitializeISA), then
// registers the opcode classes. Called once by the program's entry.
void InitializeInstructionSet();
