// The element's output phase: a firing's messages queued, delayed, placed
// in the output ports and sent to the cluster.
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"

#include <utility>

#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyPESimulator.h"
#include "Util/Assert.h"

// ---- The output path ---------------------------------------------------------------------------------

void OspreyProcessingElement::EnqueueOutputMessage(const Fireable::Ref& f, TrellisMessageConstRef m) {
  // Data values under magic data routing go straight to the holder of the destination instance, or
  // through the magic delay queue when a delay is set. Memory requests under magic memory routing
  // go to the simulator. Everything else joins the invocation's message groups for the output
  // ports.
  ++options->messagesProduced;
  TrellisNetworkedComponent* src = m->src.src;
  TRELLIS_ASSERT(src != nullptr && src->IsA(Trellis::OspreyProcessingElementComponent));
  TrellisNetworkedComponent* dst = m->dst.dst;
  OspreyInstructionState* dstInst = nullptr;
  if (dst != nullptr && dst->IsA(Trellis::InstructionState)) dstInst = AsOspreyInstructionState(dst);
  if (dstInst != nullptr && dstInst->currentProcessingElement == src) ++options->messagesToSelf;

  OspreyPESimulator* sim = GetSimulator();
  if (sim->MagicDataRouting() && m->value->Class() == Trellis::Value) {
    TRELLIS_ASSERT(dstInst != nullptr);
    if (options->magicDataDelay != 0) {
      // The queue's present is advanced before pushing. With a delay of 3 at cycle 10, the message
      // is due at 13, and the element schedules itself to wake then. The sequence number lets
      // items due together be sorted.
      magicDelayQueue.AdvancePresent(Now());
      magicDelayQueue.Push(MagicItem(delaySequence++, m), Now() + options->magicDataDelay);
      Schedule(options->magicDataDelay);
      return;
    }
    HolderOf(dstInst)->MagicReceive(m);
    return;
  }
  if (sim->MagicMemoryRouting() && m->value->IsA(Trellis::MemoryRequest)) {
    sim->MagicMemoryReceive(m, Location(0, 0));
    return;
  }
  ++options->outputsProduced;
  AsOsprey(f)->AddMessage(std::move(m));
}

// The instance's current element must be an Osprey element; the assert enforces this before the
// cast.
OspreyProcessingElement* OspreyProcessingElement::HolderOf(InstructionState* inst) {
  AbstractProcessingElement* pe = inst->currentProcessingElement;
  TRELLIS_ASSERT(pe != nullptr && pe->IsA(Trellis::OspreyProcessingElementComponent));
  return static_cast<OspreyProcessingElement*>(pe);
}

// The two delays add up: a Trellis-miss delay of 5 (never for OP_tc) plus a queue-fetch delay of 2
// holds the invocation 7 cycles.
void OspreyProcessingElement::EnqueueOutput(OspreyFireableRef&& f) {
  uint32_t delay = 0;
  if (f->trellisMissDelay && options->addTrellisMissDelay && f->inst->inst->opcode != OP_tc) {
    ++options->trellisMissDelayed;
    delay = options->trellisMissDelay;
  }
  if (f->matchTableMiss && options->addMatchTableMissDelay) {
    ++options->matchTableDelayed;
    delay += options->queueFetchDelay;
  }
  if (delay != 0) {
    delayBuffer.AdvancePresent(Now());
    delayBuffer.Push(DelayedItem(delaySequence++, f), Now() + delay);
    Schedule(delay);
    return;
  }
  outputQueue.push_back(std::move(f));
}

void OspreyProcessingElement::EnqueueDelayedOutputs() {
  if (delayBuffer.GetSize() == 0) return;
  dueFireables.clear();
  // Due items are sorted with DelayedItem's ordering before appending, so their queue order does
  // not depend on the order PopAllDue visits them.
  delayBuffer.PopAllDue(Now(), [this](const DelayedItem& d) { dueFireables.push_back(d); });
  std::sort(dueFireables.begin(), dueFireables.end());
  for (const DelayedItem& d : dueFireables) outputQueue.push_back(d.item);
  dueFireables.clear();
}

void OspreyProcessingElement::SendMagicMessages() {
  if (magicDelayQueue.GetSize() == 0) return;
  dueMagic.clear();
  magicDelayQueue.PopAllDue(Now(), [this](const MagicItem& d) { dueMagic.push_back(d); });
  std::sort(dueMagic.begin(), dueMagic.end());
  for (const MagicItem& d : dueMagic) {
    TrellisNetworkedComponent* dst = d.item->dst.dst;
    TRELLIS_ASSERT(dst != nullptr && dst->IsA(Trellis::InstructionState));
    HolderOf(static_cast<InstructionState*>(dst))->MagicReceive(d.item);
  }
  dueMagic.clear();
}

// Free ports take invocations from the front of the output queue in port order, one per port. The
// taken prefix is then erased.
void OspreyProcessingElement::FillOutputPorts() {
  std::size_t taken = 0;
  for (PEOutputPort& port : outputPorts) {
    if (taken == outputQueue.size()) break;
    if (!port.Free()) continue;
    port.Fill(std::move(outputQueue[taken++]));
  }
  outputQueue.erase(outputQueue.begin(), outputQueue.begin() + static_cast<std::ptrdiff_t>(taken));
}

void OspreyProcessingElement::PrepareToSend() {
  FillOutputPorts();
  options->outputQueueLength.Increment(outputQueue.size());
  for (PEOutputPort& port : outputPorts) {
    // A port loads one message group at a time, and only when its previous group has fully left.
    // Once loaded, the group is removed from the invocation.
    if (port.Free() || port.Loaded() || port.fireable->OutputFinished()) continue;
    OspreyFireable::Group& group = port.fireable->FirstGroup();
    port.LoadMessages(group.begin(), group.end());
    port.fireable->EraseFirstGroup();
  }
}

// The cluster is looked up only once some port has loaded buffers. Buffers already emptied are
// skipped, and each message is reset before it is sent.
void OspreyProcessingElement::SendMessages() {
  OspreyPESimulator* sim = nullptr;
  Component* cluster = nullptr;
  for (PEOutputPort& port : outputPorts) {
    if (port.Free() || !port.Loaded()) continue;
    if (sim == nullptr) {
      sim = GetSimulator();
      cluster = sim->ClusterOf(this);
      TRELLIS_ASSERT(cluster != nullptr);
    }
    for (MessageBuffer* b = port.LoadedBegin(); b != port.LoadedEnd(); ++b) {
      if (b->isEmpty()) continue;
      sim->ResetMessageForSend(b->Read().static_downcast<const TrellisMessage>());
      SendBufferedMessage(cluster, b);
    }
  }
}

void OspreyProcessingElement::CleanupOutputBuffers() {
  for (PEOutputPort& port : outputPorts) {
    // A free port holds nothing that could have been taken.
    if (port.Free()) {
      TRELLIS_ASSERT(!port.Loaded());
      continue;
    }
    // A port that still holds its invocation after cleanup has more to send, so the element runs
    // again next cycle.
    port.Cleanup();
    if (!port.Free())
      Schedule(1);
    else
      TRELLIS_ASSERT(!port.Loaded());
  }
}

void OspreyProcessingElement::DumpWaitingOutputs() {
  for (const TrellisMessageConstRef& m : outputs) (void)m;
}
