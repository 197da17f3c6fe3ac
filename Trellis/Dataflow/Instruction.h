#pragma once
// The base of every static dataflow instruction. An instruction object keeps
// its decoded record, its class membership, its memory link, the counts of
// its explicit and automatic ports, one port state per port and three
// invocation sets. It answers two questions for its dynamic instances: does
// an arriving token complete an invocation set (Match), and what are the
// outputs of a firing (Fire, which hands the work to Fire0..Fire2 of the
// opcode class). After loading it never changes.
//
// Opcode classes are built on this base (or on the Alpha bases of
// Trellis/Ops/OpBase.h): the constructor passes the four port counts and
// the record on, then declares input sets 0, 1, 2 and output sets 0, 1, 2.
// The factory (Instruction::Create) appends the port states afterwards.
//
// Also here: the opcode and instruction-class tables, static members filled
// once at start-up by InitializeISA (from InitializeInstructionSet).
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/InstructionInputQueue.h"
#include "Trellis/Dataflow/MemLink.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "Util/ClassInfo.h"
#include "Util/NodePoolAllocator.h"
#include "Util/Printable.h"

class InstructionList;


class Instruction : public Printable, public _ENCODED_INSTRUCTION, public ClassInfo {
 public:
  enum InputType { inA = 0, inB = 1, inC = 2, inD = 3, inCount = 4, inInvalid = 5 };
  enum OutputType { outA = 0, outB = 1, outC = 2, outD = 3, outCount = 4, outInvalid = 5 };

  // Inputs and outputs of one firing, indexed by port number (four entries).
  typedef std::vector<TrellisValue::ConstRef> InputSet;
  typedef std::vector<TrellisValue::Ref> OutputSet;
  // Positions of matched tokens in an instance's input queues, by input.
  typedef std::vector<InstructionInputQueue::iterator> QueueLocationList;

  // One way to fire: the inputs that must all hold a token of one tag, and
  // the outputs the firing writes (a declaration only; routing goes by the
  // class of each output value).
  class InvocationSet {
   public:
    enum OutputDestinationType { Data = 0, Memory = 1, Indirect = 2, None = 3 };
    InvocationSet() : dstType(None) {}
    void AddInput(unsigned port) { inputs.push_back(port); }
    void AddOutput(unsigned port) { outputs.push_back(port); }

    OutputDestinationType dstType;
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> outputs;
  };

  class ProducerState : public Printable {
   public:
    explicit ProducerState(const _ENCODED_PRODUCER& p)
        : id(p.inst), inst(nullptr), outputType(static_cast<OutputType>(p.type)) {}
    // "Inst: <id of the resolved instruction>; "
    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    InstructionID id;
    Instruction* inst;
    OutputType outputType;
  };

  class ConsumerState : public Printable {
   public:
    explicit ConsumerState(const _ENCODED_CONSUMER& c)
        : id(c.inst), inst(nullptr), inputType(static_cast<InputType>(c.type)) {}
    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    InstructionID id;
    Instruction* inst;
    InputType inputType;
  };

  class InputState : public Printable {
   public:
    explicit InputState(InputType type) : inputType(type) {}
    InputState(const _EncodedProducerList& list, InputType type);
    // "in<type> <- " and each producer's text followed by a blank.
    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    InputType inputType;
    std::vector<ProducerState> producers;
  };

  class OutputState : public Printable {
   public:
    explicit OutputState(OutputType type) : outputType(type) {}
    OutputState(const _EncodedConsumerList& list, OutputType type);
    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    OutputType outputType;
    std::vector<ConsumerState> consumers;
  };

  // Statistics classes of the opcodes (not the ClassInfo ids above).
  typedef uint32_t InstructionClass;
  typedef std::vector<InstructionClass> InstructionClassVector;
  // An opcode's classes, as the instruction set's rows hold them.
  typedef std::span<const InstructionClass> InstructionClassList;
  typedef std::vector<InstructionClassList> InstructionClassTable;
  typedef std::vector<std::string> InstructionClassNameTable;

  Instruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
              const _ENCODED_INSTRUCTION* eInst);
  ~Instruction() override;

  // "<opcode name> [line <lineno>]".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  virtual void Fire0(const InputSet& inputs, OutputSet& outputs) = 0;
  virtual void Fire1(const InputSet& inputs, OutputSet& outputs) = 0;
  virtual void Fire2(const InputSet& inputs, OutputSet& outputs) = 0;
  // Never used; fails when called.
  virtual bool IsMatch(const InputSet& inputs) const;  // no caller in the tree
  // Whether the arrival of newInput on input completes an invocation set for
  // its tag. The caller has queued the token already; nothing is changed.
  virtual bool Match(std::vector<InstructionInputQueue>& inputQueues, const TrellisValue::ConstRef& newInput,
                     InputType input, unsigned& invocationSet, QueueLocationList& matches);
  virtual void Fire(const InputSet& inputs, unsigned invocationSet, OutputSet& outputs);

  // The set that lists input (the lowest-numbered one); fails when none does.
  unsigned WhichInvocationSet(unsigned input) const {
    if (input < inCount && setOfInput[input] >= 0) return static_cast<unsigned>(setOfInput[input]);
    return FindInvocationSet(input);
  }

  // Resolves the inst of every producer and consumer through the list.
  void MapConsumersAndProducers(InstructionList* list);

  // The record as read from the binary (its port lists are hidden by the port
  // states of the same names).
  const _ENCODED_INSTRUCTION& Record() const { return *this; }

  // The factory: builds the object of the record's opcode class and appends
  // its port states. Never returns null; an opcode out of range or without a
  // class ends the run. (Defined with the factory, InstructionFactory.cpp.)
  static Instruction* Create(EncodedInstruction* eInst);

  // Fills the opcode and class tables; InitializeInstructionSet (the opcode
  // families' start-up) calls it, then registers the classes with the factory.
  static void InitializeISA();

  // No caller in the tree.
  template <typename... C>
  static InstructionClassVector BuildInstructionClassVector(C... classes) {
    static_assert(sizeof...(C) >= 1 && sizeof...(C) <= 9, "one to nine classes");
    return InstructionClassVector{static_cast<InstructionClass>(classes)...};
  }
  static InstructionClassList GetInstructionClassVector(FxOpCode op) { return instructionClasses[op]; }
  static const std::string& ConvertInstructionClassToName(unsigned id) { return instructionClassNames[id]; }

  // The opcode of each name and the name of each opcode of the program's
  // flavour. No part of a run looks a name up, so they are built when first
  // asked for after InitializeISA.
  static const std::map<std::string, FxOpCode>& NameToOpcode();
  static const std::map<FxOpCode, std::string>& OpcodeToName();
  static InstructionClassTable instructionClasses;
  static InstructionClassNameTable instructionClassNames;

 protected:
  // Declaring the invocation sets; the opcode classes' constructors call
  // them for sets 0, 1, 2 in that order (the empty forms for unused sets).
  template <typename... P>
  void SetInvocationInputSet0(P... ports) { AddInputs(0, ports...); }
  template <typename... P>
  void SetInvocationInputSet1(P... ports) { AddInputs(1, ports...); }
  template <typename... P>
  void SetInvocationInputSet2(P... ports) { AddInputs(2, ports...); }
  void SetInvocationOutputSet0() {}
  void SetInvocationOutputSet1() {}
  void SetInvocationOutputSet2() {}
  template <typename... P>
  void SetInvocationOutputSet0(InvocationSet::OutputDestinationType t, P... ports) { AddOutputs(0, t, ports...); }
  template <typename... P>
  void SetInvocationOutputSet1(InvocationSet::OutputDestinationType t, P... ports) { AddOutputs(1, t, ports...); }
  template <typename... P>
  void SetInvocationOutputSet2(InvocationSet::OutputDestinationType t, P... ports) { AddOutputs(2, t, ports...); }

 private:
  // Searches the sets for input and remembers the answer.
  unsigned FindInvocationSet(unsigned input) const;

  // The set of each input once asked for (-1 before); the sets are complete
  // when the opcode class's constructor ends and never change afterwards.
  mutable int8_t setOfInput[inCount];

  template <typename... P>
  void AddInputs([[maybe_unused]] unsigned set, P... ports) {
    static_assert(sizeof...(P) <= 4, "at most four input ports");
    (invocationSets[set].AddInput(static_cast<unsigned>(ports)), ...);
  }
  template <typename... P>
  void AddOutputs(unsigned set, InvocationSet::OutputDestinationType t, P... ports) {
    static_assert(sizeof...(P) >= 1 && sizeof...(P) <= 4, "one to four output ports");
    invocationSets[set].dstType = t;
    (invocationSets[set].AddOutput(static_cast<unsigned>(ports)), ...);
  }

 public:
  std::vector<InvocationSet> invocationSets;
  MemLink link;
  FxOpCode opcode;
  uint32_t autoInputCount;
  uint32_t autoOutputCount;
  uint32_t inputCount;
  uint32_t outputCount;
  std::vector<InputState> inputs;
  std::vector<OutputState> outputs;
};

// Sets of input and output values are always this wide.
static const unsigned kPortSlots = 4;
