#pragma once
// The base of every processing element: the place where instruction
// instances execute. It accepts the token messages addressed to the
// instances it holds, queues each token at its instance, asks the instance
// whether an invocation set is complete, turns every complete set into a
// Fireable and (in this base) fires all of them in the start phase of the
// same cycle, then routes each output by the class of its value: data to the
// consumers of its port, memory requests to the application's memory
// interface, indirect values to the instruction they name, and results for
// id -255 to the simulator.
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "Trellis/Dataflow/Fireable.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class DataflowSimulator;
class InstructionState;
class TrellisMemoryRequest;

class AbstractProcessingElement : public TrellisNetworkedComponent {
 public:
  typedef std::vector<InstructionState*> PresentInstructionList;
  typedef Instruction::QueueLocationList QueueLocationList;
  typedef std::vector<TrellisMessageConstRef> MessageList;

  // One ready invocation of one instance (Fireable.h).
  typedef ::Fireable Fireable;
  typedef Fireable::ArrivalInterval ArrivalInterval;

  // A vector, walked by index: firings queued while the queue is run are run
  // in the same pass, and its storage is kept from cycle to cycle.
  typedef std::vector<Fireable::Ref> FireableQueue;

  AbstractProcessingElement(Component* parent, const std::string& name);
  ~AbstractProcessingElement() override;

  DataflowSimulator* Simulator() const { return simulator; }
  void Simulator(DataflowSimulator* s) { simulator = s; }

  virtual void RecordInstructionExecution(const Fireable::Ref& f, long application) = 0;
  virtual void SetLocation(const Location& l);
  virtual void EnqueueOutputMessage(const Fireable::Ref& f, TrellisMessageConstRef m);

  // The memory interface of the application with that id.
  TrellisNetworkedComponent* GetMemoryInterface(long application);

  bool DoStartCycle() override;

  // Builds, without sending, one message per consumer of output outputNumber
  // of srcInst's instruction, all carrying v. A data value's tag is first
  // advanced by the instruction's wave and thread advance amounts, in place.
  static void GenerateOutputMessages(DataflowSimulator* simulator, TrellisNetworkedComponent* src,
                                     InstructionState* srcInst, const TrellisValue::Ref& v, unsigned outputNumber,
                                     MessageList& outputMessages);

  PresentInstructionList instructions;
  FireableQueue fireQueue;

 protected:
  // The record of a ready invocation. It may take the values of in (as
  // Fireable::Make does); the caller empties in's slots afterwards.
  virtual Fireable::Ref NewFireable(InstructionState* i, Instruction::InputSet&& in,
                                    const QueueLocationList& inputLocations, unsigned invocationSet,
                                    const ArrivalInterval& arrivalInfo);
  virtual void EnqueueFireable(Fireable::Ref f);

  void ProcessIncomingMessages();
  void ExecuteInstructions();
  void ExecuteOneInstruction(const Fireable::Ref& f);
  // Never used: matched tokens leave the queues in ProcessIncomingMessages.
  void RemoveInputsFromQueues(const Fireable::Ref& f);  // no caller in the tree

  void DistributeOutputs(const Fireable::Ref& f);
  void SendDataValue(const Fireable::Ref& f, const TrellisValue::Ref& v, unsigned outputNumber);
  void SendValueToMemory(const Fireable::Ref& f, const RefCount::Reference<TrellisMemoryRequest>& v, unsigned outputNumber);
  void SendValueToID(const Fireable::Ref& f, Instruction* dstInst, const TrellisValue::Ref& v, unsigned outputNumber);
  void TraceFiring(const Fireable::Ref& f);

 private:
  void SendIndirectValue(const Fireable::Ref& f, const TrellisValue::Ref& v, unsigned outputNumber);
  void TraceWindow(const Fireable::Ref& f);

  DataflowSimulator* simulator;
  // Reused buffers of the receiving and sending steps.
  QueueLocationList matchScratch;
  Instruction::InputSet inputScratch;
  MessageList messageScratch;
};
