#pragma once
// Helpers of the simple protocol's tests: transactions of a cluster's state
// and the coherence messages a state would send to the controller.
#include <vector>

#include "Trellis/Coherence/SimpleCoherence.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "tests/Coherence/CoherenceRig.h"

namespace simpletest {

typedef RefCount::Reference<SimpleCoherence::MemoryTransaction> Txn;

// A transaction of the state of (col, row) for a load or a store of address.
inline Txn MakeTxn(cohtest::Rig& rig, unsigned col, unsigned row, uint64_t address, bool load = false) {
  TrellisMemoryRequest* req = load ? static_cast<TrellisMemoryRequest*>(cohtest::Load(0, 0, 1, 2, address))
                                   : cohtest::Store(0, 0, 1, 2, address, 1);
  req->state = rig.LoadInstance();
  RefCount::Reference<const MemoryAccessState> a(
      new MemoryAccessState(req, MemoryAccessState::MessageList(), false));
  return Txn(new SimpleCoherence::MemoryTransaction(rig.Buffer(col, row), a, rig.simpleOptions));
}

inline TrellisMessageConstRef FromState(cohtest::Rig& rig, unsigned col, unsigned row, TrellisValue* v) {
  return rig.NewMessage(TrellisValue::ConstRef(v), OutputAddress(rig.Simple(col, row), 0),
                        InputAddress(rig.simpleController, 0), nullptr);
}

inline RefCount::Reference<const WriteExclusiveRequest> RequestOf(const Txn& t) {
  return new WriteExclusiveRequest(t->lineAddress, t->GetRequest()->tag, t);
}

// The state of (col, row) asks the controller for t's line.
inline void Request(cohtest::Rig& rig, unsigned col, unsigned row, const Txn& t) {
  rig.simpleController->ReceiveMessage(
      FromState(rig, col, row, new WriteExclusiveRequest(t->lineAddress, t->GetRequest()->tag, t)));
}

// The state of (col, row) acknowledges the grant of t.
inline void Ack(cohtest::Rig& rig, unsigned col, unsigned row, const Txn& t) {
  rig.simpleController->ReceiveMessage(FromState(rig, col, row, new GrantAck(RequestOf(t))));
}

// Every message the controller put into the mesh, slice by slice.
inline std::vector<TrellisMessageConstRef> Sent(cohtest::Rig& rig) {
  std::vector<TrellisMessageConstRef> out;
  for (cohtest::L2InputDouble* in : rig.grid->inputs) out.insert(out.end(), in->taken.begin(), in->taken.end());
  return out;
}

inline unsigned SentOfClass(cohtest::Rig& rig, unsigned valueClass) {
  unsigned n = 0;
  for (const TrellisMessageConstRef& m : Sent(rig))
    if (m->value->Class() == valueClass) n++;
  return n;
}

}  // namespace simpletest
