#pragma once
// The functions of a program. A FunctionInfo is a plain function: its name
// and Alpha address, where its code starts, the instructions that receive
// its arguments (sources) and return its results (sinks), and whether it is a
// main entry or the native entry. A FunctionCallStub is the dataflow side of
// an Alpha routine that dataflow code calls: its receive instructions hand the
// arguments to the simulator, which collects one call's arguments in a
// CallState, runs the routine and injects the results into its send
// instructions.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Util/Printable.h"

class Instruction;

class FunctionInfo : public Printable {
 public:
  static const FxOpCode inputOpcode = OP_func_start;
  static const FxOpCode outputOpcode = OP_isret;

  FunctionInfo(const std::string& name, PC pc);
  ~FunctionInfo() override;

  // "<name>@(0x<pc>) <nativeEntry or empty> <isMain or empty>\n"
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  void AddSource(Instruction* i) { sources.push_back(i); }
  void AddSink(Instruction* i) { sinks.push_back(i); }

  std::string name;
  uint32_t stubID;
  InstructionID firstInstruction;
  bool isNativeEntry;
  bool isMain;
  PC pc;
  std::vector<Instruction*> sources;
  std::vector<Instruction*> sinks;
  std::vector<Instruction*> intermediates;
};

class FunctionCallStub : public FunctionInfo {
 public:
  static const FxOpCode sendOpcode = OP_stub_send;
  static const FxOpCode receiveOpcode = OP_stub_receive;
  // A stub call returns seven results and the wave token, in this order.
  static const unsigned kRequiredSends = 8;

  // The arguments of one call through a stub, by register code.
  class CallState : public Printable {
   public:
    typedef std::map<int32_t, TrellisDataValue::ConstRef> InputSet;
    typedef std::map<int32_t, TrellisDataValue::ConstRef> OutputSet;

    CallState(FunctionCallStub* owner, const ValueTag& tag);
    ~CallState() override;

    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    FunctionCallStub* owner;
    bool isLocal;
    InputSet inputValues;
    OutputSet outputValues;
    ValueTag tag;
  };

  FunctionCallStub(int32_t stubID, const std::string& name, PC pc);
  ~FunctionCallStub() override;

  // "<name>@(0x<pc>) stub <id>\n"
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  void AddSend(Instruction* i) { sends.push_back(i); }
  void AddReceive(Instruction* i) { receives.push_back(i); }

  std::vector<Instruction*> sends;
  std::vector<Instruction*> receives;
  std::map<ValueTag::Key, CallState*> pendingCalls;
  PC localPC;
};
