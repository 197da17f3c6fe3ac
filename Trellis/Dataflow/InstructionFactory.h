#pragma once
// The instruction factory: a table, indexed by opcode, of the functions that
// build each opcode's class from a decoded record. The families of opcode
// classes (Trellis/Ops), above the dataflow core, register into it: they
// hand their opcode-to-class lists to it, one line per family in
// RegisterAllOpcodeClasses (Trellis/Ops/RegisterAll.h), which the
// instruction set's start-up (InitializeInstructionSet) runs once.
//
// Instruction::Create (defined here) builds one object: the opcode must be an
// opcode of this program and have a registered class, and the record must
// carry exactly one producer list per explicit input and one consumer list
// per explicit output of that class; otherwise the run ends with a message
// naming the instruction. It then appends the port states: the explicit ones
// by position, then one empty state per automatic port.
//
// API:
//   InstructionFactory::Register(list)               a family's OpcodeClassList
//   InstructionFactory::Register(first, last, "_x", &CreateOpcodeClass<_x>)
//   InstructionFactory::Replace(op, "_x", creator)   (tests) returns the old one
//   InstructionFactory::Lookup(op), ClassName(op), RegisteredClassName(op)
//   InstructionFactory::RegisterAll(registerFamilies) once; later calls do nothing
#include <cstdint>

#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Isa/InstructionFormat.h"

class Instruction;

class InstructionFactory {
 public:
  typedef OpcodeClassEntry::Creator Creator;

  // Registers c as the class of opcodes first..last. The class name must be
  // the one the instruction set gives those opcodes, and no opcode may be
  // registered twice; either mistake ends the run.
  static void Register(uint32_t first, uint32_t last, const char* className, Creator c);
  static void Register(const OpcodeClassList& list);
  // Puts c in place of whatever op had (for tests); returns the former one.
  static Creator Replace(uint32_t op, const char* className, Creator c);
  // Forgets every registration (for tests).
  static void Clear();

  // The creator of op, or null.
  static Creator Lookup(uint32_t op);
  // The class that the instruction set gives op ("_addl"), or null outside
  // the opcode range.
  static const char* ClassName(uint32_t op);
  // The name registered with op's creator, or null.
  static const char* RegisteredClassName(uint32_t op);
  // Number of opcodes that have a creator.
  static uint32_t RegisteredCount();

  // Runs registerFamilies (the registrations of every family) once; later
  // calls do nothing until Clear.
  static void RegisterAll(void (*registerFamilies)());

  // Instruction::Create.
  static Instruction* Build(EncodedInstruction* eInst);
};
