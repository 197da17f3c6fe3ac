// The element's input phase: messages taken from its input ports and from
// the magic network, and matched against the matching table.
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <utility>

#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyPESimulator.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// ---- Receiving -------------------------------------------------------------------------------------

void OspreyProcessingElement::ReceiveMessageCallBack(InputPort* /*port*/, const MessageConstRef& message) {
  // The virtual entry: the uncached element bounces what reaches its ports.
  ReceiveMessage(message);
}

// Each delivered message is unwrapped from its buffer if it has one, and the downcast aborts on
// anything but a TrellisMessage. The delivered wrapper is accepted. The inner message waits in
// receivedMessages until ProcessIncomingMessages runs. The element is scheduled for the next cycle
// only when something arrived.
bool OspreyProcessingElement::DoReceive(MessageVector* pending) {
  OspreyPESimulator* sim = GetSimulator();
  for (const MessageConstRef& delivered : *pending) {
    const bool buffered = delivered->isBuffered();
    // The message itself, which the wrapper holds while this runs.
    const MessageConstRef& inner =
        buffered ? static_cast<const BufferedMessage*>(delivered.get())->Message() : delivered;
    TrellisMessageConstRef m = inner.downcast_or_abort<const TrellisMessage>();
    if (!buffered) {
      std::string name = FullName();
      std::string text;
      m->ToString(text);
      SimOutput::_Warn(false, __FILE__, __LINE__, "PE %s GOT UNBUFFERED %s\n", name.c_str(), text.c_str());
    }
    RecordRecievedAsFlightData(inner);
    AcceptMessage(delivered);
    sim->RecordMessageDelivery(m, this);
    receivedMessages.push_back(std::move(m));
  }
  if (!pending->empty()) Schedule(1);
  return true;
}

// Magic delivery skips the ports entirely, so the element schedules itself here to process the
// message next cycle.
void OspreyProcessingElement::MagicReceive(const TrellisMessageConstRef& m) {
  Schedule(1);
  RecordRecievedAsFlightData(m);
  GetSimulator()->RecordMessageDelivery(m, this);
  receivedMessages.push_back(m);
}

// An instance's number is its position in instructions. A missing instance reports 0 and false, so
// callers must check the result before using the number.
bool OspreyProcessingElement::SearchInstNumber(const InstructionState* instance, uint32_t& number) const {
  for (std::size_t k = 0; k < instructions.size(); ++k)
    if (instructions[k] == instance) {
      number = static_cast<uint32_t>(k);
      return true;
    }
  number = 0;
  return false;
}

// Each received message aimed at an instance still held here writes a matching-cache line keyed by
// instruction number and tag. Misses are noted in missMap for ExecuteInstructions.
void OspreyProcessingElement::ProcessIncomingMessages() {
  uint32_t count = 0;
  distinctScratch.clear();
  for (std::size_t k = 0; k < receivedMessages.size(); ++k) {
    // The count includes messages skipped below because their instance has moved to another
    // element.
    ++count;
    const TrellisMessage* m = static_cast<const TrellisMessage*>(receivedMessages[k].get());
    TrellisNetworkedComponent* dst = m->dst.dst;
    TRELLIS_ASSERT(dst != nullptr && dst->IsA(Trellis::InstructionState));
    InstructionState* inst = static_cast<InstructionState*>(dst);
    if (inst->currentProcessingElement != this) continue;
    const unsigned input = m->dst.inputNumber;
    options->valuesWaitingAtInstruction.Increment(input < inst->inputQueues.size() ? inst->inputQueues[input].size()
                                                                                   : 0);
    MatchingTableIndex key(FindInstNumber(inst), m->value->tag);
    // For OP_tc's input 0, the key's thread is replaced by the value the message carries, so the
    // line is keyed by that thread.
    if (inst->inst->opcode == OP_tc && input == 0) {
      TRELLIS_ASSERT(m->value->Class() == Trellis::Value);
      key.tag.thread = static_cast<ThreadID>(
          static_cast<uint32_t>(static_cast<const TrellisDataValue*>(m->value.get())->value));
    }
    const MatchingCache::WriteResult r = matchingCache.Write(key, 0);
    if (r.status == MatchingCache::Miss) {
      missMap[std::make_pair(key.tag, static_cast<int32_t>(inst->inst->id))] = true;
      ++options->queueMisses;
    } else {
      ++options->queueHits;
    }
    // Each instance is counted once per cycle, however many of its inputs arrived.
    if (std::find(distinctScratch.begin(), distinctScratch.end(), inst) == distinctScratch.end())
      distinctScratch.push_back(inst);
  }
  // Occupancy is recorded every cycle, even one with nothing received.
  options->inputQueueLength.Increment(matchingCache.CountValidLines());
  // With nothing received the core's step has nothing to do (and its
  // working storage is set up at the first message instead).
  if (receivedMessages.empty()) return;
  options->distinctInstructionInputsPerCycle.Increment(distinctScratch.size());
  options->actualInputsPerCycle.Increment(count);
  AbstractProcessingElement::ProcessIncomingMessages();
}
