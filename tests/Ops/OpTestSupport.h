#pragma once
// Building and firing operate instructions in the tests: an instruction of a
// given opcode and immediate, fired with data tokens on its input ports.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"

// The instruction that the factory builds for opcode (with the given
// immediate and the port lists of its expected shape in the program's
// flavour), or null when no class is registered for it.
std::unique_ptr<Instruction> BuildOp(uint32_t opcode, uint64_t immediate);

// The demangled name of the instruction's class.
std::string ClassNameOf(const Instruction& inst);

// The outcome of firing one invocation set.
struct Firing {
  Instruction::OutputSet outputs;
  bool resultIsData = false;
  bool tagIsIn0s = false;  // the result carries the tag of the token on in0
  uint64_t value = 0;
  int filledSlots = 0;     // output slots that hold something
};

// Fires set `set` of inst with data tokens of the given values on ports
// 0..values.size()-1; the token on in0 has its own tag, the others another.
Firing FireOp(Instruction& inst, unsigned set, const std::vector<uint64_t>& values);
