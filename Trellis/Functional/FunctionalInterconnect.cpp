// The definitions of FunctionalInterconnect.h. glider's interconnect.
#include "Trellis/Functional/FunctionalInterconnect.h"

#include <typeinfo>

#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Functional/FunctionalProcessingElement.h"
#include "Trellis/Functional/FunctionalSimulator.h"
#include "Trellis/Functional/FunctionalSubstrate.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// simulator stays null until assigned; DeliverMessage asserts it is set.
FunctionalInterconnect::FunctionalInterconnect(Component* parent, const std::string& name)
    : SimpleInterconnect(parent, name), simulator(nullptr) {}

FunctionalInterconnect::~FunctionalInterconnect() {}

void FunctionalInterconnect::ReceiveMessage(MessageConstRef m) {
  // Every message here is a token message; the exact-type test spares the
  // checked conversion on the hot path, which still reports anything else.
  const Message* raw = m.get();
  if (raw != nullptr && typeid(*raw) == typeid(TrellisMessage))
    DeliverMessage(m.static_downcast<TrellisMessage>());
  else
    DeliverMessage(m.downcast_or_abort<TrellisMessage>());
}

bool FunctionalInterconnect::DoStartCycle() { return true; }

// Messages are delivered immediately by DeliverMessage, so this queue path is never expected to
// run.
bool FunctionalInterconnect::DoReceive(MessageVector*) {
  TRELLIS_ASSERT(!"the functional interconnect queues no messages");
  return false;
}

bool FunctionalInterconnect::DoEndCycle() { return true; }

void FunctionalInterconnect::Reset() {}

// The producer is taken as the first instruction held by the sending processing element, which
// must hold at least one.
void FunctionalInterconnect::ProfileMessage(const TrellisMessageConstRef& m) {
  TrellisNetworkedComponent* src = m->src.src;
  TrellisNetworkedComponent* dst = m->dst.dst;
  if (src == nullptr || dst == nullptr || !src->IsA(Trellis::ProcessingElement)) return;
  // Profiling is skipped silently when the simulator's profile is not a Profile.
  Profile* profile = dynamic_cast<Profile*>(simulator->profile);
  if (profile == nullptr) return;
  AbstractProcessingElement* pe = static_cast<AbstractProcessingElement*>(src);
  TRELLIS_ASSERT(!pe->instructions.empty());
  const InstructionID producer = pe->instructions.front()->inst->id;

  // A message to an instruction instance is recorded as a data edge from producer to consumer;
  // only memory requests are considered after this.
  if (dst->IsA(Trellis::InstructionState)) {
    InstructionState* consumer = static_cast<InstructionState*>(dst);
    profile->DataToken(producer, consumer->inst->id);
    return;
  }
  if (!m->value->IsA(Trellis::MemoryRequest)) return;
  const TrellisMemoryRequest* request = static_cast<const TrellisMemoryRequest*>(m->value.get());
  // Loads (unordered ones too), store addresses, full stores (unordered ones
  // too) and the atomic kinds touch an address; the rest record nothing.
  if (request->IsA(Trellis::LoadRequest) || request->IsA(Trellis::StoreAddressRequest) ||
      request->IsA(Trellis::StoreFullRequest) || request->IsA(Trellis::TestAndSetRequest) ||
      request->IsA(Trellis::SwapRequest) || request->IsA(Trellis::CompareAndSwapRequest))
    profile->MemoryAccess(producer, request->address);
}

// Profiling, logging and tracing all happen before delivery, so they see the message before
// std::move hands it on.
void FunctionalInterconnect::DeliverMessage(TrellisMessageConstRef m) {
  TRELLIS_ASSERT(simulator != nullptr);
  if (simulator->generateProfile) ProfileMessage(m);

  simulator->LogMessage(m);

  if (SIM_IF_TRACE(FunctionalInterconnect)) {
    std::string s;
    m->ToString(s);
    SimOutput::_Trace(true, __FILE__, __LINE__, "Sent %s\n", s.c_str());
  }

  TrellisNetworkedComponent* dst = m->dst.dst;
  TRELLIS_ASSERT(dst != nullptr);
  if (dst->IsA(Trellis::InstructionState)) {
    // Component class 2 is joined only by instruction instances.
    InstructionState* instance = static_cast<InstructionState*>(dst);
    AbstractProcessingElement* pe = instance->currentProcessingElement;
    // An instance not yet on any element is placed on the one the substrate holds at the location
    // built from the token tag's asid and the instruction id, and pe is re-read from the instance
    // after AddInstruction.
    if (pe == nullptr) {
      const Location where(static_cast<unsigned>(m->value->tag.asid), static_cast<unsigned>(instance->inst->id));
      pe = GetSimulator()->GetSubstrate()->Get(where);
      TRELLIS_ASSERT(pe != nullptr);
      static_cast<FunctionalProcessingElement*>(pe)->AddInstruction(instance);
      pe = instance->currentProcessingElement;
    }
    // A plain instance only passes the message on to its element.
    if (pe->takesDeliveriesAtOnce && typeid(*instance) == typeid(InstructionState)) {
      pe->TakeDelivery(std::move(m));
      return;
    }
  }
  // Any other destination, or an instance whose element does not take deliveries directly,
  // receives the message through its own ReceiveMessage.
  dst->ReceiveMessage(std::move(m));
}
