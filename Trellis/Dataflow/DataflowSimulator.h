#pragma once
// What the dataflow core asks of the simulator that runs it. The base
// simulator (SimpleSimulator) derives from this interface besides its Domain;
// processing elements, instruction instances and instruction lists keep a
// pointer to it.
//
// The instance lookups are implemented here once, over the three hooks
// ReplicateInst, ApplicationInstructions and NewInstructionState; a
// simulator may replace them.
#include <cstddef>

#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisValue.h"

class Instruction;
class InstructionList;
class InstructionState;
class TrellisNetworkedComponent;

class DataflowSimulator {
 public:
  virtual ~DataflowSimulator() {}

  // ---- Applications -------------------------------------------------------
  // Number of loaded applications (application ids run from 0).
  virtual std::size_t ApplicationCount() const = 0;
  // The instruction list of the application with that id.
  virtual InstructionList* ApplicationInstructions(long application) = 0;
  // The memory interface of the application with that id.
  virtual TrellisNetworkedComponent* ApplicationMemoryInterface(long application) = 0;

  // ---- Options the core reads ---------------------------------------------
  // Instances per static instruction and application; a power of two.
  virtual unsigned ReplicateInst() const = 0;
  virtual bool StrictInstructionAccounting() const = 0;
  virtual bool SplashCompatibility() const = 0;
  virtual bool DecoupleStores() const = 0;

  // ---- Services -----------------------------------------------------------
  // Builds a new message; the base form sets latencyCounted.
  virtual TrellisMessageRef NewMessage(TrellisValue::ConstRef value, const OutputAddress& src,
                                       const InputAddress& dst, InstructionState* srcInstruction);
  // A new instance of inst under that instance number.
  virtual InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) = 0;
  // Counts one firing of the instance, charged to that application.
  virtual void RecordInstructionExecution(const InstructionState* inst, long application) = 0;
  // A result of a dataflow function (an indirect send to id -255).
  virtual void CatchFluxionOutput(const InstructionState* source, TrellisDataValue::ConstRef value) = 0;
  // A value produced by a call stub's receive instruction.
  virtual void ReceiveStubValue(Instruction* inst, TrellisValue::Ref value) = 0;

  // ---- Instance lookups ---------------------------------------------------
  // The instance number masked with ReplicateInst() - 1, looked up in the
  // application's list; null when there is none.
  virtual InstructionState* GetInstructionInstance(Instruction* inst, long application, long instanceNumber);
  virtual InstructionState* GetInstructionInstance(InstructionID id, long application, long instanceNumber);
  // As above, creating and registering the instance on a miss.
  virtual InstructionState* GetOrAllocateInstructionInstance(Instruction* inst, long application,
                                                             long instanceNumber);
  virtual InstructionState* GetOrAllocateInstructionInstance(InstructionID id, long application,
                                                             long instanceNumber);
  // The instance that a value sent to input inputNumber of dstInst reaches:
  // the application is the value's asid, the instance number its thread; for
  // input 0 of a tc instruction the low 32 bits of its datum.
  virtual InstructionState* GetOrAllocateDstInstructionInstance(Instruction* dstInst, unsigned inputNumber,
                                                                const TrellisValue& value);
  InstructionState* GetOrAllocateDstInstructionInstance(Instruction* dstInst, unsigned inputNumber,
                                                        const TrellisValue::ConstRef& value) {
    return GetOrAllocateDstInstructionInstance(dstInst, inputNumber, *value);
  }

 protected:
  // Fails the run when the application id names no loaded application.
  InstructionList* CheckedInstructions(long application);
  // The instance number a value sent to input inputNumber of dstInst names
  // (before masking).
  static long DstInstanceNumber(Instruction* dstInst, unsigned inputNumber, const TrellisValue& value);
  // The instance of inst under the masked number in list, created and
  // registered on a miss.
  InstructionState* GetOrAllocateInList(InstructionList* list, Instruction* inst, long masked);
  // The second half of the above: creates and registers the instance that
  // the list does not have.
  InstructionState* AllocateInList(InstructionList* list, Instruction* inst, long masked);
};
