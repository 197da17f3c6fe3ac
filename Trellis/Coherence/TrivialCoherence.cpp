// The definitions of TrivialCoherence.h. The smallest coherence protocol.
#include "Trellis/Coherence/TrivialCoherence.h"

#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/Assert.h"

namespace TrivialCoherence {

// The counter starts at 0 once per run; ids grow across every state and are never reused by a
// Reset.
MemoryTransaction::ID MemoryTransaction::count = 0;

MemoryTransaction::MemoryTransaction(OspreyStoreBuffer* storeBuffer,
                                     const RefCount::Reference<const MemoryAccessState>& access)
    : AbstractCoherence::MemoryTransaction(storeBuffer, access), id(count++) {}

MemoryTransaction::~MemoryTransaction() {}

// ---- StoreBufferState ------------------------------------------------------------------------

StoreBufferState::StoreBufferState(OspreyStoreBuffer* storeBuffer, Controller* aController, const std::string& name)
    : AbstractCoherence::StoreBufferState(storeBuffer, name), controller(aController), stats(nullptr),
      options(nullptr) {}

StoreBufferState::~StoreBufferState() {}

void StoreBufferState::SetOptions(AbstractCoherence::Options* o) {
  // dynamic_cast gives null for options of any other protocol, and the assert then makes that
  // fatal.
  options = dynamic_cast<Options*>(o);
  TRELLIS_ASSERT(this->options);
}

void StoreBufferState::StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* handler,
                                    const RefCount::Reference<const MemoryAccessState>& access) {
  // The handler is taken to be the store buffer itself; a null handler stays null and fails the
  // assert below.
  OspreyStoreBuffer* sb = handler != nullptr ? static_cast<OspreyStoreBuffer*>(handler) : nullptr;
  TRELLIS_ASSERT(sb != nullptr && sb->simulator != nullptr);
  TRELLIS_ASSERT(controller != nullptr);
  RefCount::Reference<MemoryTransaction> transaction(new MemoryTransaction(sb, access));
  RefCount::Reference<const TrellisValue> request(
      new WriteExclusiveRequest(transaction->lineAddress, access->request->tag, transaction));
  // The transaction is in the map before the request leaves, so Handle can find it whenever the
  // grant comes back.
  transactions[transaction->id] = transaction;
  TrellisMessageConstRef m = sb->simulator->NewMessage(request, OutputAddress(this, nullptr, 0),
                                                       InputAddress(controller, nullptr, 0), nullptr);
  // The request's tag is the access's own tag, and the controller is addressed at input 0.
  sb->SendRequest(m);
}

void StoreBufferState::Reset() { transactions.clear(); }

bool StoreBufferState::Handle(RefCount::Reference<const TrellisMessage> m) {
  // Only grants reach this state; any other class is fatal.
  TRELLIS_ASSERT(m->value->Class() == Trellis::WriteExclusiveGrant);
  const WriteExclusiveGrant* grant = static_cast<const WriteExclusiveGrant*>(m->value.get());
  const MemoryTransaction* granted = static_cast<const MemoryTransaction*>(grant->state.get());
  TRELLIS_ASSERT(granted != nullptr);
  auto entry = transactions.find(granted->id);
  // A grant whose transaction was dropped by Reset finishes nothing.
  if (entry == transactions.end() || entry->second.get() != granted) return true;
  // The local reference keeps the transaction alive while TransactionReady runs, even if that call
  // changes the map.
  RefCount::Reference<MemoryTransaction> transaction = entry->second;
  transaction->storeBuffer->TransactionReady(transaction->accessState);
  // The transaction is erased by key after the callback rather than through the iterator, which
  // stays correct if the callback changed the map.
  transactions.erase(transaction->id);
  return true;
}

// ---- Controller ---------------------------------------------------------------------------------

Controller::Controller(Component* parent, const std::string& name) : AbstractCoherence::Controller(parent, name) {}

Controller::~Controller() {}

void Controller::ReceiveMessage(MessageConstRef m) {
  TRELLIS_ASSERT(m.isValid());
  TrellisMessageConstRef request = UnwrapAndAcceptMessageSafely(m).downcast_or_abort<TrellisMessage>();
  TRELLIS_ASSERT(request->value->Class() == Trellis::WriteExclusiveRequest);
  TRELLIS_ASSERT(simulator != nullptr && orb != nullptr);
  // The grant is built from the request, so it carries the request's tag, address and transaction.
  RefCount::Reference<const TrellisValue> grant(
      new WriteExclusiveGrant(request->value.static_downcast<const TrellisCoherenceValue>()));
  TrellisMessageConstRef answer = simulator->MemoryBaseSimulator()->NewMessage(
      grant, OutputAddress(this, nullptr, 0), InputAddress(request->src.src, nullptr, 0), nullptr);
  // The grant is handed to the interconnect at once and nothing is kept here, which is why IsEmpty
  // is always true.
  orb->ReceiveMessage(answer);
}

}  // namespace TrivialCoherence
