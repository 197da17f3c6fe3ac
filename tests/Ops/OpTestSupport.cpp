/*
 * Builds single instructions through the factory from a minimal encoded record and fires them with
 * data tokens, summarising the outputs in a Firing. The result's tag is compared with the tag
 * given to in0, and ClassNameOf gives the class name that expectations compare.
 */
#include "tests/Ops/OpTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/Flavour.h"
#include "tests/Ops/OpTableExpectations.h"

// Returns null when the opcode has no group or no registered class. The record points into static
// arrays of four empty producer lists and one consumer list, shared by every call, so the input
// count set below must not exceed four. That count follows the current flavour, so one opcode can
// get a different port count under glider.
std::unique_ptr<Instruction> BuildOp(uint32_t opcode, uint64_t immediate) {
  RegisterAllOpcodeClasses();
  const OpGroup* group = GroupOf(opcode);
  if (!group || !InstructionFactory::Lookup(opcode)) return nullptr;
  // One empty producer list per explicit input, one empty consumer list for out0.
  static _EncodedProducerList producers[4] = {};
  static _EncodedConsumerList consumers[1] = {};
  _ENCODED_INSTRUCTION record{};
  record.opcode = opcode;
  record.immediate = immediate;
  record.inputs.length = Info(EffectiveShape(group->shape, Flavour::IsGlider())).inputs;
  record.inputs.items = producers;
  record.outputs.length = 1;
  record.outputs.items = consumers;
  return std::unique_ptr<Instruction>(Instruction::Create(&record));
}

std::string ClassNameOf(const Instruction& inst) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, which is freed below; when it fails, the mangled
  // name is kept and the free receives null.
  char* name = abi::__cxa_demangle(typeid(inst).name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : typeid(inst).name();
  std::free(name);
  return result;
}

Firing FireOp(Instruction& inst, unsigned set, const std::vector<uint64_t>& values) {
  // The two tags differ in their first two fields, so tagIsIn0s can tell whether out0 kept in0's
  // tag; values.size() must not exceed kPortSlots.
  const ValueTag in0Tag(3, 2, 1);
  const ValueTag otherTag(7, 5, 1);
  Instruction::InputSet in(kPortSlots);
  for (size_t port = 0; port < values.size(); ++port)
    in[port] = new TrellisDataValue(values[port], port == 0 ? in0Tag : otherTag);
  Firing f;
  f.outputs.resize(kPortSlots);
  inst.Fire(in, set, f.outputs);
  for (const auto& slot : f.outputs)
    if (slot.isValid()) ++f.filledSlots;
  const TrellisValue::Ref& result = f.outputs[0];
  // Only out0 is examined. A result of another kind, such as an indirect value, leaves
  // resultIsData false and value 0.
  if (result.isValid()) {
    if (const auto* data = dynamic_cast<const TrellisDataValue*>(result.get())) {
      f.resultIsData = true;
      f.value = data->value;
      f.tagIsIn0s = data->tag.wave == in0Tag.wave && data->tag.thread == in0Tag.thread &&
                    data->tag.asid == in0Tag.asid;
    }
  }
  return f;
}
