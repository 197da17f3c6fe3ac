#pragma once
// One row of a family's opcode-to-class list: the opcodes first..last are
// built as one class. The families hand their lists to the factory.
#include <cstdint>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Isa/InstructionFormat.h"

struct OpcodeClassEntry {
  typedef Instruction* (*Creator)(const _ENCODED_INSTRUCTION* eInst);
  uint32_t first;
  uint32_t last;
  const char* className;
  Creator create;
};
typedef std::vector<OpcodeClassEntry> OpcodeClassList;

template <class C>
Instruction* CreateOpcodeClass(const _ENCODED_INSTRUCTION* eInst) {
  return new C(eInst);
}

#define TRELLIS_OPCODE_CLASS_ENTRY(first, last, Name) \
  OpcodeClassEntry { first, last, #Name, &CreateOpcodeClass<Name> }
