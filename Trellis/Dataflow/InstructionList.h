#pragma once
// The static dataflow program of one application and the table of its
// dynamic instruction instances. Filled once by LoadProgram from the decoded
// Fluxion binary; kept for the whole run. The position of an instruction in
// `instructions` is its id everywhere else.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/Component.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/FunctionInfo.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "Util/HostCycleCount.h"

class DataflowSimulator;
class File;
class Instruction;
class InstructionState;

class InstructionList : public Component {
 public:
  typedef std::map<int32_t, std::vector<InstructionState*>> InstructionInstanceMap;
  typedef uint64_t MachineTimestampType;

  // The list is a child of the simulator's component (usually the simulator
  // itself) and is named "NO NAME".
  InstructionList(Component* parent, DataflowSimulator* simulator);
  ~InstructionList() override;

  // Builds one instruction through the factory.
  virtual Instruction* CreateInstruction(_ENCODED_INSTRUCTION* eInst, DataflowSimulator* simulator);

  // Builds the functions, stubs and instructions of the program, finds the
  // functions' sources and sinks and resolves producers and consumers. A
  // program whose ids, port numbers, function starts or stubs do not hold
  // together ends the run with a message naming the offender.
  void LoadProgram(_ENCODED_PROGRAM* program);

  // The instance of inst under that number, or null. Inline for the
  // per-token look-up; one call in Util::kSampledTimingPeriod is timed into
  // _hostCyclesInGetInstructionInstance.
  InstructionState* GetInstructionInstance(const Instruction* inst, uint32_t instanceNumber) {
    if (Util::TimeThisCall(lookUpCalls)) return TimedLookUp(inst, instanceNumber);
    return LookUp(inst, instanceNumber);
  }
  void SetInstructionInstance(Instruction* inst, uint32_t instanceNumber, InstructionState* state);
  void DumpInstructions(File& f);

  FunctionInfo* FindFunctionByPC(PC pc) const;
  FunctionInfo* FindMainEntryFunctionByPC(PC pc) const;

  // The instructions of instance number n that exist (for tests and dumps).
  const InstructionInstanceMap& Instances() const { return instructionInstances; }

  static MachineTimestampType _hostCyclesInGetInstructionInstance;

 private:
  // Look-ups so far, for the sampling of their host time.
  static inline uint64_t lookUpCalls = 0;
  InstructionState* LookUp(const Instruction* inst, uint32_t instanceNumber) const {
    const std::vector<InstructionState*>* v = Row(instanceNumber);
    const size_t id = static_cast<size_t>(inst->id);
    return v != nullptr && id < v->size() ? (*v)[id] : nullptr;
  }
  InstructionState* TimedLookUp(const Instruction* inst, uint32_t instanceNumber) const;

  InstructionInstanceMap instructionInstances;
  // The map's row of each instance number below kDirectRows that has one
  // (null for the others): the per-token look-up goes by index. The map's
  // rows never move.
  static constexpr uint32_t kDirectRows = 1024;
  std::vector<std::vector<InstructionState*>*> directRows;
  std::vector<InstructionState*>* Row(uint32_t instanceNumber) const {
    if (instanceNumber < directRows.size()) return directRows[instanceNumber];
    if (instanceNumber < kDirectRows) return nullptr;
    return FarRow(instanceNumber);
  }
  std::vector<InstructionState*>* FarRow(uint32_t instanceNumber) const;
  void CheckRecord(const _ENCODED_INSTRUCTION& record, uint32_t position, uint32_t count) const;
  // Every producer entry names an output port of its producer and every
  // consumer entry an input port of its consumer (their classes' counts).
  void CheckPortsAgainstClasses() const;
  // Warns, once, of the first entry of a producer or consumer list that the
  // other side does not mirror.
  void WarnOfUnmirroredArcs() const;

 public:
  std::vector<FunctionInfo*> functions;
  std::vector<Instruction*> instructions;
  std::map<PC, Instruction*> instructionsByPC;
  std::map<PC, FunctionInfo*> functionsByPC;
  std::map<PC, FunctionInfo*> mainEntryFunctionsByPC;
  std::map<int32_t, FunctionCallStub*> functionCallStubsByID;
  DataflowSimulator* simulator;
  FunctionInfo* nativeEntry;
};
