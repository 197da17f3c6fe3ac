#pragma once
// Decoded programs built in memory for the test machines, the processing
// element that holds the instances the tests place on it, and the data
// value a token message carries.
#include <cstdint>
#include <string>
#include <vector>

#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Dataflow/SimpleProcessingElement.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Isa/InstructionFormat.h"

namespace testsupport {

// Builds a decoded program in memory; the arrays live as long as the builder.
class ProgramBuilder {
 public:
  struct Inst {
    _ENCODED_INSTRUCTION rec{};
    std::vector<std::vector<_ENCODED_PRODUCER>> ins;
    std::vector<std::vector<_ENCODED_CONSUMER>> outs;
  };
  struct Func {
    _ENCODED_FUNCTION rec{};
    std::string name;
  };

  // A new instruction with nIn input lists and nOut output lists; its id.
  int Add(FxOpCode op, unsigned nIn, unsigned nOut, int lineno = 0);
  // Wires output port o of p to input port i of c (both lists).
  void Wire(int p, unsigned o, int c, unsigned i);
  _ENCODED_INSTRUCTION& Rec(int id) { return insts[id].rec; }
  int Function(const std::string& name, int first, PC pc, int stubID = 0, bool native = false, bool isMain = false);

  _ENCODED_PROGRAM* Build();

  std::vector<Inst> insts;
  std::vector<Func> funcs;

 private:
  _ENCODED_PROGRAM program{};
  std::vector<_ENCODED_INSTRUCTION> recs;
  std::vector<_ENCODED_FUNCTION> frecs;
  std::vector<std::vector<_EncodedProducerList>> inLists;
  std::vector<std::vector<_EncodedConsumerList>> outLists;
};

// A processing element that takes whatever instance a test hands it.
class TestProcessingElement : public SimpleProcessingElement {
 public:
  TestProcessingElement(Component* parent, const std::string& name) : SimpleProcessingElement(parent, name) {}
  void AddInstruction(InstructionState* inst) {
    instructions.push_back(inst);
    inst->AttachToProcessingElement(this);
  }
  using AbstractProcessingElement::fireQueue;
};

// The data value carried by a message.
uint64_t DataOf(const TrellisMessageConstRef& m);

}  // namespace testsupport
