// The definitions of InstructionFactory.h. The instruction factory.
#include "Trellis/Dataflow/InstructionFactory.h"

#include <cstring>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Util/SimOutput.h"

namespace {

// A null create marks an opcode with no registered class.
struct Slot {
  InstructionFactory::Creator create = nullptr;
  const char* className = nullptr;
};

// As a function-local static, the table exists before the first registration whatever the order of
// static initialisation; it is sized to FxOpCodeMax.
std::vector<Slot>& Table() {
  static std::vector<Slot> table(FxOpCodeMax);
  return table;
}

// The class of every opcode of both programs, as the instruction set gives it.
const char* const kClassNames[] = {
#define FX_OPCODE(number, name, className) #className,
#include "Trellis/Isa/FxOpCodes.def"
#include "Trellis/Isa/FxTokenOpCodes.def"
#undef FX_OPCODE
};
// kOpNames is built from the same rows, so this count bounds both arrays.
const uint32_t kClassNameCount = sizeof kClassNames / sizeof kClassNames[0];

// The opcode names of both programs, whatever the flavour.
const char* const kOpNames[] = {
#define FX_OPCODE(number, name, className) #name,
#include "Trellis/Isa/FxOpCodes.def"
#include "Trellis/Isa/FxTokenOpCodes.def"
#undef FX_OPCODE
};

// Makes RegisterAll run its families once; only Clear resets it.
bool registeredAll = false;

// Returns "?" for an opcode outside the instruction set's rows, so crash messages can always print
// a name.
const char* OpName(uint32_t op) { return op < kClassNameCount ? kOpNames[op] : "?"; }

}  // namespace

const char* InstructionFactory::ClassName(uint32_t op) { return op < kClassNameCount ? kClassNames[op] : nullptr; }

// Opcodes are checked and stored one at a time. Register(10, 12, "_addl", c) stores opcode 10,
// then crashes at 11 if the instruction set gives 11 another class.
void InstructionFactory::Register(uint32_t first, uint32_t last, const char* className, Creator c) {
  if (first > last || last >= kClassNameCount || c == nullptr)
    SIM_CRASH("Instruction factory: bad registration of %s for opcodes %u..%u\n", className ? className : "?", first,
              last);
  for (uint32_t op = first; op <= last; ++op) {
    if (std::strcmp(kClassNames[op], className) != 0)
      SIM_CRASH("Instruction factory: opcode %u (%s) registered as %s, but its class is %s\n", op, OpName(op),
                className, kClassNames[op]);
    Slot& s = Table()[op];
    // A second registration of the same opcode ends the run, naming both classes.
    if (s.create != nullptr)
      SIM_CRASH("Instruction factory: opcode %u (%s) registered twice (%s, then %s)\n", op, OpName(op), s.className,
                className);
    s.create = c;
    s.className = className;
  }
}

void InstructionFactory::Register(const OpcodeClassList& list) {
  for (const OpcodeClassEntry& e : list) Register(e.first, e.last, e.className, e.create);
}

// Unlike Register, this checks neither the class name nor an earlier registration, and it bounds
// op by FxOpCodeMax.
InstructionFactory::Creator InstructionFactory::Replace(uint32_t op, const char* className, Creator c) {
  TRELLIS_ASSERT(op < FxOpCodeMax);
  Slot& s = Table()[op];
  Creator old = s.create;
  s.create = c;
  s.className = className;
  return old;
}

void InstructionFactory::Clear() {
  // Every slot returns to null, and RegisterAll may run its families again.
  for (Slot& s : Table()) s = Slot();
  registeredAll = false;
}

InstructionFactory::Creator InstructionFactory::Lookup(uint32_t op) {
  return op < FxOpCodeMax ? Table()[op].create : nullptr;
}

const char* InstructionFactory::RegisteredClassName(uint32_t op) {
  return op < FxOpCodeMax ? Table()[op].className : nullptr;
}

uint32_t InstructionFactory::RegisteredCount() {
  uint32_t n = 0;
  for (const Slot& s : Table())
    if (s.create != nullptr) ++n;
  return n;
}

void InstructionFactory::RegisterAll(void (*registerFamilies)()) {
  if (registeredAll) return;
  // The flag is set before the call, so a RegisterAll reached from within registerFamilies returns
  // at once.
  registeredAll = true;
  registerFamilies();
}

Instruction* InstructionFactory::Build(EncodedInstruction* e) {
  const uint32_t op = e->opcode;
  if (op > FxLastOpCode())
    SIM_CRASH("Fluxion program: instruction %ld (line %ld) has opcode %u, which is not an opcode of this program "
              "(0..%u)\n",
              static_cast<long>(e->id), static_cast<long>(e->lineno), op, FxLastOpCode());
  Creator create = Table()[op].create;
  if (create == nullptr)
    SIM_CRASH("Fluxion program: instruction %ld (line %ld): opcode %u (%s, class %s) is not implemented\n",
              static_cast<long>(e->id), static_cast<long>(e->lineno), op, OpName(op), kClassNames[op]);
  Instruction* inst = create(e);
  TRELLIS_ASSERT(inst != nullptr);

  const _ENCODED_INSTRUCTION& r = *e;
  // The record's lists cover explicit ports only; automatic ports never appear in it.
  if (r.inputs.length != inst->inputCount || r.outputs.length != inst->outputCount) {
    // The crash ends the run: the refused object goes first, so nothing is
    // left that only this frame held.
    const uint32_t inputCount = inst->inputCount, outputCount = inst->outputCount;
    delete inst;
    SIM_CRASH("Fluxion program: instruction %ld (line %ld, %s) carries %u input and %u output port lists; its "
              "class %s has %u explicit inputs and %u explicit outputs\n",
              static_cast<long>(r.id), static_cast<long>(r.lineno), OpName(op), r.inputs.length, r.outputs.length,
              Table()[op].className, inputCount, outputCount);
  }
  // Explicit plus automatic ports must fit the four port slots.
  TRELLIS_ASSERT(inst->inputCount + inst->autoInputCount <= Instruction::inCount);
  TRELLIS_ASSERT(inst->outputCount + inst->autoOutputCount <= Instruction::outCount);

  inst->inputs.reserve(inst->inputCount + inst->autoInputCount);
  inst->outputs.reserve(inst->outputCount + inst->autoOutputCount);
  // Explicit states take positions 0..n-1 with their own position as type, and automatic ones
  // follow with the invalid type. A class with two explicit inputs and one automatic input gets
  // [inA from list 0, inB from list 1, empty inInvalid].
  for (uint32_t k = 0; k < r.inputs.length; ++k)
    inst->inputs.emplace_back(r.inputs.items[k], static_cast<Instruction::InputType>(k));
  for (uint32_t k = 0; k < r.outputs.length; ++k)
    inst->outputs.emplace_back(r.outputs.items[k], static_cast<Instruction::OutputType>(k));
  for (uint32_t k = 0; k < inst->autoInputCount; ++k) inst->inputs.emplace_back(Instruction::inInvalid);
  for (uint32_t k = 0; k < inst->autoOutputCount; ++k) inst->outputs.emplace_back(Instruction::outInvalid);
  return inst;
}

Instruction* Instruction::Create(EncodedInstruction* eInst) { return InstructionFactory::Build(eInst); }
